#include "effect/FloorDetection.h"

#include "effect/ShaderSource.h"
#include "fx/gl/Gl.h"

#include <cmath>

namespace blazonet {

namespace {

const UniformRow<FeetInputs> kFeetUniforms[] = {
    {"uCols", [](int32_t at, const FeetInputs&) { setUniform(at, unit::kFloorColumns); }},
    {"uPrev", [](int32_t at, const FeetInputs&) { setUniform(at, unit::kPreviousEstimate); }},
    // Exponential easing with a 1/8 s time constant, whatever the frame rate.
    {"uEase", [](int32_t at,
                 const FeetInputs& in) { setUniform(at, 1.0f - std::exp(-8.0f * in.deltaTime)); }},
};

/// A new target starts cleared to zero: an estimate of zero confidence.
bool ensureTinyTarget(fx::RenderTarget& target, int width) {
    target.ensure(width, 1, GL_RGBA16F, GL_NEAREST, GL_CLAMP_TO_EDGE);
    return target.framebuffer != 0;
}

} // namespace

bool FloorDetection::build(KeySource source) {
    // A key with no floor under its subject never draws the columns (nor reads the picture).
    return (!keyHasFloor(source) || columnsPrograms[source].build(
               {kPictureUniforms, keyUniforms(source)},
               effectShaderSource(shaders::cols_frag, keySourceGlsl(source)),
               ("bn_cols" + keySourceSuffix(source)).c_str())) &&
           (source != kPixelKey ||
            feetProgram.build({kFeetUniforms}, effectShaderSource(shaders::feet_frag), "bn_feet"));
}

void FloorDetection::release() {
    for (PassProgram<FrameInputs>& program : columnsPrograms)
        program.release();
    feetProgram.release();
    columnsTarget.release();
    feetTargets[0].release();
    feetTargets[1].release();
}

bool FloorDetection::ensureTargets() {
    const bool columns = ensureTinyTarget(columnsTarget, kFloorColumns);
    const bool firstFeet = ensureTinyTarget(feetTargets[0], 1); // both made, even if one fails
    const bool feet = ensureTinyTarget(feetTargets[1], 1) && firstFeet;
    return columns && feet;
}

bool FloorDetection::run(fx::FrameBracket& gl, const fx::FullscreenTriangle& triangle,
                         const FrameInputs& in) {
    // Without the columns an empty target would read as a detection at the bottom edge.
    if (!ensureTargets()) return false;
    gl.blendOff();
    gl.bindTarget(columnsTarget);
    bindKeyTextures(gl, in);
    columnsPrograms[in.keySource()].use(in);
    triangle.draw();

    gl.bindTarget(feetTargets[1 - feetIndex]);
    gl.bindTexture(unit::kFloorColumns, columnsTarget.color.id);
    gl.bindTexture(unit::kPreviousEstimate, feetTargets[feetIndex].color.id);
    feetProgram.use({in.frame.deltaTime});
    triangle.draw();
    feetIndex = 1 - feetIndex;
    return true;
}

} // namespace blazonet
