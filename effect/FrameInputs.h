#pragma once
// What the effect's full-screen passes read in one frame and the uniform rows shared by
// every pass that keys the input.
#include "effect/Keys.h"
#include "effect/Parameters.h"
#include "effect/PassProgram.h"
#include "effect/TextureUnits.h"
#include "fx/FrameContext.h"
#include "fx/gl/FrameBracket.h"

#include <cstdint>

namespace blazonet {

struct FrameInputs {
    const fx::FrameContext& frame;
    const Settings& settings;
    bool floorEstimated = false; // the automatic floor made an estimate this frame
    uint32_t keyMatte = 0;       // the key's own matte texture, when it has one

    /// The program family of this frame's key.
    KeySource keySource() const { return keySourceOf(settings.subjectKey); }
};

/// Binds the textures every keying pass reads: the input, and the key's own matte.
void bindKeyTextures(fx::FrameBracket& gl, const FrameInputs& in);

/// uIn and uMaxUV: every pass that samples the host's picture.
extern const UniformRow<FrameInputs> kPictureUniforms[2];
/// The subject key of a program family: every pass that includes shaders/input.glsl.
UniformTable<FrameInputs> keyUniforms(KeySource source);

} // namespace blazonet
