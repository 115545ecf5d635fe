#include "effect/Performer.h"

#include "fx/gl/Gl.h"

namespace blazonet {

void drawPerformer(fx::GlState& gl, fx::ShaderProgram& program, const fx::FrameContext& frame,
                   const SubjectKey& key, const PerformerSettings& settings) {
    gl.blendPremultiplied();
    program.use();
    gl.bindTexture(0, frame.inputTexture);

    // Look sizes are in pixels of a 1080-line frame, the same fraction at any height.
    const float k = float(frame.outputHeight) / 1080.0f;
    setInputUniforms(program, frame, key);
    setInt(program, "uLook", settings.look);
    setVec3(program, "uAccent", settings.accent);
    setFloat(program, "uPosterThr", settings.posterThreshold);
    setFloat(program, "uDetail", settings.posterDetail);
    setFloat(program, "uRim", settings.rimWidth);
    setVec2(program, "uOffset", settings.offsetX, settings.offsetY);
    setVec2(program, "uPx", k / float(frame.outputWidth), k / float(frame.outputHeight));
    setFloat(program, "uMix", 1.0f);
    gl.drawFullscreenTriangle();
}

void drawMix(fx::GlState& gl, fx::ShaderProgram& program, const fx::FrameContext& frame,
             float mix) {
    glEnable(GL_BLEND);
    glBlendColor(0.0f, 0.0f, 0.0f, 1.0f - mix);
    glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
    program.use();
    setInt(program, "uLook", -1); // pass the input through
    gl.bindTexture(0, frame.inputTexture);
    gl.drawFullscreenTriangle();
    glBlendColor(0.0f, 0.0f, 0.0f, 0.0f);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_BLEND);
}

} // namespace blazonet
