#pragma once
// The automatic floor: the lowest point of the keyed subject found per column on the
// GPU, then eased from frame to frame into a 1x1 estimate (r floor line, g confidence)
// that the shadow pass reads directly. Nothing is read back.
#include "effect/FrameInputs.h"
#include "fx/gl/FrameBracket.h"
#include "fx/gl/FullscreenTriangle.h"
#include "fx/gl/RenderTarget.h"

#include <cstdint>

namespace blazonet {

constexpr int kFloorColumns = 96;

/// What the floor estimate pass reads: the columns and the estimate before.
struct FeetInputs {
    float deltaTime;
};

struct FloorDetection {
    PassProgram<FrameInputs> columnsPrograms[kKeySourceCount]; // "bn_cols", by key source
    PassProgram<FeetInputs> feetProgram;                       // "bn_feet"
    fx::RenderTarget columnsTarget;  // 96x1: lowest subject point per column, 9 for none
    fx::RenderTarget feetTargets[2]; // 1x1 estimates; one read, the other written
    int32_t feetIndex = 0;           // which of feetTargets holds the latest estimate

    /// The columns program of one key source, and the feet program with the pixel key's.
    bool build(KeySource source);
    /// Programs and targets; the next run starts the estimate over from zero.
    void release();
    /// Both passes into the targets (created on first use); leaves blending off. False, with
    /// nothing drawn, when a target could not be made: there is no estimate this frame.
    bool run(fx::FrameBracket& gl, const fx::FullscreenTriangle& triangle, const FrameInputs& in);
    /// Texture of the latest estimate; 0 when its target could not be created.
    uint32_t estimateTexture() const { return feetTargets[feetIndex].color.id; }

  private:
    bool ensureTargets();
};

} // namespace blazonet
