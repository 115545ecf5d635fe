#pragma once
// The background colour chosen per frame, and the "bn_bg" passes that draw it
// (with the beat flash) and the floor shadow.
#include "effect/PassUniforms.h"
#include "fx/FrameContext.h"
#include "fx/ParameterRegistry.h"
#include "fx/gl/GlState.h"
#include "fx/gl/ShaderProgram.h"

#include <cstdint>

namespace blazonet {

struct Rgba {
    float r, g, b, a;
};

/// "Background" option indices.
enum BackgroundMode : int32_t {
    kAutoFlash = 0,
    kAccentBackground = 1,
    kBlackBackground = 2,
    kWhiteBackground = 3,
    kCustomBackground = 4,
    kTransparentBackground = 5,
};

/// Straight background colour for a "Background" index, this frame's look and step.
Rgba backgroundColor(int32_t mode, int32_t look, int32_t step, const fx::Rgb& accent,
                     const fx::Rgb& custom);

/// The colour scaled by its alpha.
Rgba premultiplied(const Rgba& c);

/// What the background and shadow passes take from this frame's parameters.
struct BackgroundSettings {
    Rgba color{0, 0, 0, 0};    // straight
    float flash = 0.0f;        // flash envelope times "Beat Flash"
    float shadow = 0.0f;       // "Mix" times "Floor Shadow"
    float shadowLength = 0.5f; // "Shadow Length"
    float shadowSlope = 0.25f; // "Shadow Slope"
    float floorY = 0.12f;      // "Floor Y"
};

/// Replaces the whole output with the background. Leaves "bn_bg" with all its uniforms
/// set for the shadow, and `floorEstimate` (0 when the automatic floor did not run) on unit 3.
void drawBackground(fx::GlState& gl, fx::ShaderProgram& program, const fx::FrameContext& frame,
                    const SubjectKey& key, const BackgroundSettings& settings,
                    uint32_t floorEstimate, bool autoFloorRan);

/// Blends the floor shadow over the output with the uniforms drawBackground set.
void drawFloorShadow(fx::GlState& gl, fx::ShaderProgram& program, const fx::FrameContext& frame);

} // namespace blazonet
