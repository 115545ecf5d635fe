#pragma once
// The "bn_person" passes: the keyed performer in one of eight looks, and the final
// cross-fade of the finished frame with the untouched input.
#include "effect/PassUniforms.h"
#include "fx/FrameContext.h"
#include "fx/ParameterRegistry.h"
#include "fx/gl/GlState.h"
#include "fx/gl/ShaderProgram.h"

#include <cstdint>

namespace blazonet {

/// Performer looks (the "Look" option index minus one).
enum Look : int32_t {
    kNatural = 0,
    kWhitePoster = 1,
    kBlackSilhouette = 2,
    kAccentSilhouette = 3,
    kAccentRim = 4,
    kAccentOffset = 5,
    kNegative = 6,
    kTriTone = 7,
};

/// What the performer pass takes from this frame's parameters and sequencer.
struct PerformerSettings {
    int32_t look = kNatural;
    fx::Rgb accent{0.97f, 0.04f, 0.04f};
    float posterThreshold = 0.3f; // "Poster Threshold"
    float posterDetail = 0.35f;   // "Poster Detail"
    float rimWidth = 0.4f;        // "Rim Width"
    float offsetX = -0.012f;      // "Offset X"
    float offsetY = 0.0f;         // "Offset Y"
};

/// Blends the performer over the output (premultiplied over).
void drawPerformer(fx::GlState& gl, fx::ShaderProgram& program, const fx::FrameContext& frame,
                   const SubjectKey& key, const PerformerSettings& settings);

/// Output becomes input * (1 - mix) + output * mix, alpha included. Needs the uniforms
/// drawPerformer set; leaves blending off with the default factors and blend colour.
void drawMix(fx::GlState& gl, fx::ShaderProgram& program, const fx::FrameContext& frame, float mix);

} // namespace blazonet
