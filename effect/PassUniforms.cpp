/*
 * Name-based uniform setters, plus the input and subject-key set that several passes share. Each
 * setter looks the location up on every call and quietly skips a name the program has no active
 * uniform for (location below 0). One helper can therefore serve programs that compile some
 * uniforms out. glUniform writes to the current program, not to the `program` argument, so that
 * program must already be in use.
 */
#include "effect/PassUniforms.h"

#include "fx/gl/Gl.h"

namespace blazonet {

void setInt(fx::ShaderProgram& program, const char* name, int32_t value) {
    const int32_t at = program.uniformLocation(name);
    if (at >= 0) glUniform1i(at, value);
}

void setFloat(fx::ShaderProgram& program, const char* name, float value) {
    const int32_t at = program.uniformLocation(name);
    if (at >= 0) glUniform1f(at, value);
}

void setVec2(fx::ShaderProgram& program, const char* name, float x, float y) {
    const int32_t at = program.uniformLocation(name);
    if (at >= 0) glUniform2f(at, x, y);
}

void setVec3(fx::ShaderProgram& program, const char* name, const fx::Rgb& value) {
    const int32_t at = program.uniformLocation(name);
    if (at >= 0) glUniform3f(at, value.r, value.g, value.b);
}

void setVec4(fx::ShaderProgram& program, const char* name, float x, float y, float z, float w) {
    const int32_t at = program.uniformLocation(name);
    if (at >= 0) glUniform4f(at, x, y, z, w);
}

void setInputUniforms(fx::ShaderProgram& program, const fx::FrameContext& frame,
                      const SubjectKey& key) {
    // The sampler uIn reads unit 0, so the caller must bind the input texture there before
    // drawing.
    setInt(program, "uIn", 0);
    setVec2(program, "uMaxUV", frame.inputMaxU, frame.inputMaxV);
    // The matte mode is the raw "Subject Key" index, so kWholePicture (5) reaches the shader
    // unchanged.
    setInt(program, "uMatte", key.mode);
    setFloat(program, "uThr", key.threshold);
    setFloat(program, "uSoft", key.softness);
}

} // namespace blazonet
