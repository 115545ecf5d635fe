/*
 * Normalises a net input's light in two draws. The params program reduces the window into a
 * two-texel float target; the apply program then reads the window again together with those texels
 * and writes the result into the target chosen by LitWindow. create must succeed before normalise,
 * and each normalise call re-makes its target only when the size changes.
 */
#include "effect/person/StageLight.h"

#include "effect/person/StageShaders.h"
#include "fx/gl/Gl.h"
#include "fx/gl/UniformLookup.h"

namespace blazonet::person {

namespace {

// The window is sampled on unit 0 by both programs; the parameters are sampled on unit 1 by apply
// only.
constexpr int kWindowUnit = 0, kParamsUnit = 1;
constexpr int kLightParamTexels = 2; // as the `light` chunk packs them

void bindTarget(const fx::RenderTarget& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, target.color.width, target.color.height);
}

// Ties the program's sampler `name` to `unit`; false when it is not active.
bool tieSampler(const fx::ShaderProgram& program, const char* programName, const char* name,
                int unit) {
    int32_t at = -1;
    const fx::UniformLookup row[] = {{name, &at}};
    if (!fx::lookUpUniforms(program.id, programName, row)) return false;
    glProgramUniform1i(program.id, at, unit);
    return true;
}

} // namespace

bool StageLight::create() {
    using namespace person_shaders;
    bool made = params.build(stage_light_params_frag, "stage_light_params") &&
                tieSampler(params, "stage_light_params", "uWindow", kWindowUnit) &&
                apply.build(stage_light_apply_frag, "stage_light_apply") &&
                tieSampler(apply, "stage_light_apply", "uWindow", kWindowUnit) &&
                tieSampler(apply, "stage_light_apply", "uLight", kParamsUnit);
    if (made) {
        // A two-by-one float target, one texel for each packed parameter pair.
        paramTexels.ensure(kLightParamTexels, 1, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE);
        GLuint name = 0;
        glGenVertexArrays(1, &name);
        vertexArray = name;
        made = paramTexels.framebuffer != 0 && vertexArray != 0;
    }
    if (!made) release();
    return made;
}

uint32_t StageLight::normalise(fx::FrameBracket& gl, uint32_t window, PixelSize size,
                               LitWindow which) {
    fx::RenderTarget& out = lit[int(which)];
    out.ensure(size.width, size.height, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE);
    // A 0 result tells the caller the target could not be made, and nothing is drawn.
    if (out.framebuffer == 0) return 0;
    gl.blendOff();
    glBindVertexArray(vertexArray);
    bindTarget(paramTexels);
    params.use();
    gl.bindTexture(kWindowUnit, window);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    bindTarget(out);
    apply.use();
    // Unit 0 still holds the window from the first pass, so apply reads it without rebinding.
    gl.bindTexture(kParamsUnit, paramTexels.color.id);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    return out.color.id;
}

size_t StageLight::gpuBytes() const {
    // RGBA32F takes 16 bytes a texel and RGBA8 takes four: the 2 × 1 parameters take 32 bytes, and
    // a 256 × 256 lit target takes 262144.
    size_t bytes = size_t(paramTexels.color.width) * size_t(paramTexels.color.height) * 16;
    for (const auto& target : lit)
        bytes += size_t(target.color.width) * size_t(target.color.height) * 4;
    return bytes;
}

void StageLight::release() {
    params.release();
    apply.release();
    paramTexels.release();
    for (auto& target : lit)
        target.release();
    // Guarded and zeroed, so a second release deletes nothing.
    if (vertexArray != 0) {
        const GLuint name = vertexArray;
        glDeleteVertexArrays(1, &name);
        vertexArray = 0;
    }
}

} // namespace blazonet::person
