#include "effect/FloorDetection.h"

#include "effect/Shaders.h"
#include "fx/gl/Gl.h"

#include <cmath>

namespace blazonet {

namespace {

bool ensureTinyTarget(fx::RenderTarget& target, int width) {
    return target.ensure(width, 1, GL_RGBA16F, GL_NEAREST, GL_CLAMP_TO_EDGE);
}

} // namespace

bool FloorDetection::buildColumnsProgram() {
    return columnsProgram.build(shaders::cols_frag, "bn_cols");
}

bool FloorDetection::buildFeetProgram() {
    return feetProgram.build(shaders::feet_frag, "bn_feet");
}

void FloorDetection::release() {
    columnsProgram.release();
    feetProgram.release();
    columnsTarget.release();
    feetTargets[0].release();
    feetTargets[1].release();
}

void FloorDetection::ensureTargets(fx::GlState& gl) {
    ensureTinyTarget(columnsTarget, kFloorColumns);
    for (fx::RenderTarget& feet : feetTargets) {
        // A new estimate starts from zero confidence.
        if (!ensureTinyTarget(feet, 1) || feet.framebuffer == 0) continue;
        gl.bindTarget(feet);
        const float zero[4] = {0, 0, 0, 0};
        glClearBufferfv(GL_COLOR, 0, zero);
    }
}

void FloorDetection::drawColumns(fx::GlState& gl, const fx::FrameContext& frame,
                                 const SubjectKey& key) {
    gl.blendOff();
    gl.bindTarget(columnsTarget);
    columnsProgram.use();
    gl.bindTexture(0, frame.inputTexture);
    setInputUniforms(columnsProgram, frame, key);
    gl.drawFullscreenTriangle();
}

void FloorDetection::drawFeet(fx::GlState& gl, const fx::FrameContext& frame) {
    gl.bindTarget(feetTargets[1 - feetIndex]);
    feetProgram.use();
    gl.bindTexture(0, columnsTarget.color.id);
    gl.bindTexture(1, feetTargets[feetIndex].color.id);
    setInt(feetProgram, "uCols", 0);
    setInt(feetProgram, "uPrev", 1);
    // Exponential easing with a 1/8 s time constant, whatever the frame rate.
    setFloat(feetProgram, "uEase", 1.0f - std::exp(-8.0f * frame.deltaTime));
    gl.drawFullscreenTriangle();
}

void FloorDetection::run(fx::GlState& gl, const fx::FrameContext& frame, const SubjectKey& key) {
    ensureTargets(gl);
    drawColumns(gl, frame, key);
    drawFeet(gl, frame);
    gl.bindTexture(1, 0);
    feetIndex = 1 - feetIndex;
}

} // namespace blazonet
