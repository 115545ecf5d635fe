#pragma once
// What the effect's full-screen passes read in one frame, the texture unit of every
// texture they sample, and the uniform rows shared by every pass that keys the input.
#include "effect/Keys.h"
#include "effect/Parameters.h"
#include "effect/PassProgram.h"
#include "fx/FrameContext.h"
#include "fx/gl/FrameBracket.h"

#include <cstdint>

namespace blazonet {

/// Texture units. Each pass binds every texture it samples at its unit before drawing.
namespace unit {
constexpr int32_t kInput = 0;            // the host's picture
constexpr int32_t kFloorEstimate = 1;    // 1x1 floor estimate (shadow)
constexpr int32_t kPersonMatte = 2;      // the person key's matte
constexpr int32_t kFloorColumns = 0;     // floor columns target (floor estimate pass)
constexpr int32_t kPreviousEstimate = 1; // the estimate of the frame before (same pass)
constexpr int32_t kAtlas = 0;            // the word's glyph atlas (word pass)
} // namespace unit

struct FrameInputs {
    const fx::FrameContext& frame;
    const Settings& settings;
    bool floorEstimated = false; // the automatic floor made an estimate this frame
    KeySource keySource = kPixelKey;
    uint32_t personMatte = 0; // the person key's matte texture, when that is the key
};

/// Binds the textures every keying pass reads: the input, and the person matte.
void bindKeyTextures(fx::FrameBracket& gl, const FrameInputs& in);

/// uIn and uMaxUV: every pass that samples the host's picture.
extern const UniformRow<FrameInputs> kPictureUniforms[2];
/// The subject key: every pass that includes shaders/input.glsl.
extern const UniformRow<FrameInputs> kKeyUniforms[4];

} // namespace blazonet
