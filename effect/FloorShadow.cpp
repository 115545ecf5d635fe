/*
 * Builds and draws the floor shadow pass, one program per key source. Each program is linked from
 * up to three uniform tables: the picture rows, the key's rows and the shadow rows below, in that
 * order. draw binds the input, the key's own matte and the floor estimate before using the program
 * of this frame's key. Blending is left premultiplied afterwards.
 */
#include "effect/FloorShadow.h"

#include "effect/ShaderSource.h"

#include <algorithm>

namespace blazonet {

namespace {

const UniformRow<FrameInputs> kShadowUniforms[] = {
    {"uShadow",
     [](int32_t at, const FrameInputs& in) { setUniform(at, FloorShadow::opacity(in.settings)); }},
    {"uShLen",
     [](int32_t at, const FrameInputs& in) {
         // Maps "Shadow Length" from 0..1 onto 0.3..2.5, so the default 0.5 gives 0.5 * 2.2 + 0.3
         // = 1.4.
         setUniform(at, in.settings.shadowLength * 2.2f + 0.3f);
     }},
    {"uShSlope",
     [](int32_t at, const FrameInputs& in) { setUniform(at, in.settings.shadowSlope); }},
    {"uFloorY", [](int32_t at, const FrameInputs& in) { setUniform(at, in.settings.floorY); }},
    {"uAspect",
     [](int32_t at, const FrameInputs& in) {
         // Width over height, with the height floored at 1 so a zero-height frame does not divide
         // by zero; 1920x1080 gives about 1.78.
         setUniform(at, float(in.frame.outputWidth) / std::max(float(in.frame.outputHeight), 1.0f));
     }},
    {"uPx",
     [](int32_t at, const FrameInputs& in) {
         // The size of one output pixel in each axis, for example 1/1920 by 1/1080.
         setUniform(at, 1.0f / float(in.frame.outputWidth), 1.0f / float(in.frame.outputHeight));
     }},
    {"uFeet", [](int32_t at, const FrameInputs&) { setUniform(at, unit::kFloorEstimate); }},
    {"uAutoFloor",
     [](int32_t at, const FrameInputs& in) { setUniform(at, in.floorEstimated ? 1 : 0); }},
};

} // namespace

bool FloorShadow::build(KeySource source) {
    // The shadow is the matte's alone: a key that keys nothing out never reads the picture.
    const UniformTable<FrameInputs> picture = keyHasFloor(source)
                                                  ? UniformTable<FrameInputs>(kPictureUniforms)
                                                  : UniformTable<FrameInputs>(kPictureUniforms, 0);
    return programs[source].build({picture, keyUniforms(source), kShadowUniforms},
                                  effectShaderSource(shaders::shadow_frag, keySourceGlsl(source)),
                                  ("bn_shadow" + keySourceSuffix(source)).c_str(),
                                  effectShaderSource(shaders::shadow_vert).c_str());
}

void FloorShadow::draw(fx::FrameBracket& gl, const fx::FullscreenTriangle& quad,
                       const FrameInputs& in, uint32_t floorEstimate) const {
    gl.blendPremultiplied();
    bindKeyTextures(gl, in);
    // Unit kFloorEstimate gets texture 0 unless the automatic floor produced an estimate this
    // frame, matching uAutoFloor.
    gl.bindTexture(unit::kFloorEstimate, in.floorEstimated ? floorEstimate : 0);
    programs[in.keySource()].use(in);
    // Uses drawQuad with the shadow_vert vertex shader given at build, rather than the full-screen
    // triangle draw.
    quad.drawQuad();
}

} // namespace blazonet
