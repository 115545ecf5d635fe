#pragma once
// The automatic floor: the lowest point of the keyed subject found per column on the
// GPU, then eased from frame to frame into a 1x1 estimate (r floor line, g confidence)
// that the shadow pass reads directly. Nothing is read back.
#include "effect/PassUniforms.h"
#include "fx/FrameContext.h"
#include "fx/gl/GlState.h"
#include "fx/gl/RenderTarget.h"
#include "fx/gl/ShaderProgram.h"

#include <cstdint>

namespace blazonet {

constexpr int kFloorColumns = 96;

struct FloorDetection {
    fx::ShaderProgram columnsProgram; // "bn_cols"
    fx::ShaderProgram feetProgram;    // "bn_feet"
    fx::RenderTarget columnsTarget;   // 96x1: lowest subject point per column, 9 for none
    fx::RenderTarget feetTargets[2];  // 1x1 estimates; one read, the other written
    int32_t feetIndex = 0;            // which of feetTargets holds the latest estimate

    bool buildColumnsProgram();
    bool buildFeetProgram();
    /// Programs and targets; the next run starts the estimate over from zero.
    void release();
    /// Both passes into the targets (created on first use); leaves blending off.
    void run(fx::GlState& gl, const fx::FrameContext& frame, const SubjectKey& key);
    /// Texture of the latest estimate; 0 when its target could not be created.
    uint32_t estimateTexture() const { return feetTargets[feetIndex].color.id; }

  private:
    void ensureTargets(fx::GlState& gl);
    void drawColumns(fx::GlState& gl, const fx::FrameContext& frame, const SubjectKey& key);
    void drawFeet(fx::GlState& gl, const fx::FrameContext& frame);
};

} // namespace blazonet
