#include "effect/person/MatteRefiner.h"

#include "fx/gl/Gl.h"

namespace blazonet::person {

namespace {

// Uniform setters; a name the program lacks is skipped.
void setInt(fx::ShaderProgram& program, const char* name, int value) {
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

void bindUnit(int unit, uint32_t texture) {
    glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    glBindTexture(GL_TEXTURE_2D, texture);
}

void bindTarget(uint32_t framebuffer, PixelSize size) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, size.width, size.height);
}

void setOutSize(fx::ShaderProgram& program, PixelSize size) {
    setVec2(program, "uOutSize", float(size.width), float(size.height));
}

void setIVec2(fx::ShaderProgram& program, const char* name, int x, int y) {
    const int32_t at = program.uniformLocation(name);
    if (at >= 0) glUniform2i(at, x, y);
}

size_t bytesOf(const fx::GlTexture& texture) {
    size_t texel = 0;
    switch (texture.internalFormat) {
    case GL_RGBA8:
        texel = 4;
        break;
    case GL_R16F:
        texel = 2;
        break;
    case GL_RGBA16F:
        texel = 8;
        break;
    case GL_RGBA32F:
        texel = 16;
        break;
    default:
        texel = 4;
        break;
    }
    return texel * size_t(texture.width) * size_t(texture.height);
}

bool makeTarget(fx::RenderTarget& target, PixelSize size, GLenum format, GLenum filter) {
    return target.create(size.width, size.height, format, filter, GL_CLAMP_TO_EDGE);
}

} // namespace

bool MatteRefiner::createPrograms(const MatteSources& sources) {
    if (!programs.build(sources)) return false;
    GLuint name = 0;
    glGenVertexArrays(1, &name);
    vertexArray = name;
    if (vertexArray == 0) programs.release();
    return vertexArray != 0;
}

bool MatteRefiner::ensureTargets(PixelSize outputSize, PixelSize modelSize) {
    const PixelSize matteSize = matteSizeFor(outputSize.width, outputSize.height);
    if (mattes[0].framebuffer != 0 && output == matteSize && model == modelSize) return true;
    releaseTargets();
    output = matteSize;
    model = modelSize;
    guide = guideSizeFor(outputSize.width, outputSize.height);
    bool made = makeTarget(guides[0], guide, GL_RGBA16F, GL_LINEAR) &&
                makeTarget(guides[1], guide, GL_RGBA16F, GL_LINEAR) &&
                makeTarget(modelInput, model, GL_RGBA8, GL_NEAREST) &&
                makeTarget(prob, guide, GL_RGBA8, GL_LINEAR) &&
                stats.create(guide.width, guide.height, 4, GL_RGBA32F) &&
                makeTarget(coeffs[0], guide, GL_RGBA32F, GL_LINEAR) &&
                makeTarget(coeffs[1], guide, GL_RGBA32F, GL_LINEAR) &&
                makeTarget(mattes[0], output, GL_R16F, GL_LINEAR) &&
                makeTarget(mattes[1], output, GL_R16F, GL_LINEAR);
    if (!made) releaseTargets();
    return made;
}

void MatteRefiner::drawGuide(uint32_t inputTexture, float maxU, float maxV) {
    guideNow = 1 - guideNow;
    glDisable(GL_BLEND);
    glBindVertexArray(vertexArray);
    bindTarget(guides[guideNow].framebuffer, guide);
    programs.area.use();
    bindUnit(0, inputTexture);
    setInt(programs.area, "uSrc", 0);
    setVec2(programs.area, "uMaxUV", maxU, maxV);
    setOutSize(programs.area, guide);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

uint32_t MatteRefiner::drawModelInput(uint32_t inputTexture, float maxU, float maxV) {
    // The host's colours are premultiplied: they are the picture over black, which is
    // what the net should see, so they go in as they are.
    const bool fromGuide = guide.width >= model.width && guide.height >= model.height;
    glBindVertexArray(vertexArray);
    bindTarget(modelInput.framebuffer, model);
    programs.area.use();
    bindUnit(0, fromGuide ? guides[guideNow].color.id : inputTexture);
    setInt(programs.area, "uSrc", 0);
    setVec2(programs.area, "uMaxUV", fromGuide ? 1.0f : maxU, fromGuide ? 1.0f : maxV);
    setOutSize(programs.area, model);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    return modelInput.color.id;
}

uint32_t MatteRefiner::refine(uint32_t probTexture, uint32_t inputTexture, float maxU, float maxV,
                              float deltaTime, bool firstFrame) {
    glDisable(GL_BLEND);
    glBindVertexArray(vertexArray);

    bindTarget(prob.framebuffer, guide);
    programs.prob.use();
    bindUnit(0, probTexture);
    bindUnit(1, guides[guideNow].color.id);
    bindUnit(2, guides[1 - guideNow].color.id);
    setInt(programs.prob, "uProb", 0);
    setInt(programs.prob, "uGuideNow", 1);
    setInt(programs.prob, "uGuideThen", 2);
    setOutSize(programs.prob, guide);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    bindTarget(stats.framebuffer, guide);
    programs.stats.use();
    bindUnit(0, guides[guideNow].color.id);
    bindUnit(1, prob.color.id);
    setInt(programs.stats, "uGuide", 0);
    setInt(programs.stats, "uProb", 1);
    setInt(programs.stats, "uRadius", kGuideRadius);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    bindTarget(coeffs[0].framebuffer, guide);
    programs.coeffs.use();
    for (int i = 0; i < 4; ++i)
        bindUnit(i, stats.colors[i].id);
    setInt(programs.coeffs, "uMeanIp", 0);
    setInt(programs.coeffs, "uMeanIxp", 1);
    setInt(programs.coeffs, "uMeanIIa", 2);
    setInt(programs.coeffs, "uMeanIIb", 3);
    setInt(programs.coeffs, "uRadius", kGuideRadius);
    setFloat(programs.coeffs, "uEpsilon", kGuideEpsilon);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    // Box mean of a, b: along rows into coeffs[1], along columns back into coeffs[0].
    programs.blur.use();
    setInt(programs.blur, "uSrc", 0);
    setInt(programs.blur, "uRadius", kGuideRadius);
    for (int pass = 0; pass < 2; ++pass) {
        bindTarget(coeffs[1 - pass].framebuffer, guide);
        bindUnit(0, coeffs[pass].color.id);
        setIVec2(programs.blur, "uStep", 1 - pass, pass);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }

    const bool fresh = firstFrame || !hasHistory;
    matteNow = 1 - matteNow;
    bindTarget(mattes[matteNow].framebuffer, output);
    programs.final.use();
    bindUnit(0, inputTexture);
    bindUnit(1, coeffs[0].color.id);
    bindUnit(2, prob.color.id);
    bindUnit(3, mattes[1 - matteNow].color.id);
    setInt(programs.final, "uIn", 0);
    setInt(programs.final, "uCoeffs", 1);
    setInt(programs.final, "uMotion", 2);
    setInt(programs.final, "uPrev", 3);
    setVec2(programs.final, "uMaxUV", maxU, maxV);
    setOutSize(programs.final, output);
    setFloat(programs.final, "uShare", steadyShare(deltaTime));
    setInt(programs.final, "uFirst", fresh ? 1 : 0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glActiveTexture(GL_TEXTURE0);
    hasHistory = true;
    return mattes[matteNow].color.id;
}

size_t MatteRefiner::gpuBytes() const {
    size_t bytes = bytesOf(modelInput.color) + bytesOf(prob.color);
    for (const auto& target : guides)
        bytes += bytesOf(target.color);
    for (int i = 0; i < stats.count; ++i)
        bytes += bytesOf(stats.colors[i]);
    for (const auto& target : coeffs)
        bytes += bytesOf(target.color);
    for (const auto& target : mattes)
        bytes += bytesOf(target.color);
    return bytes;
}

void MatteRefiner::releaseTargets() {
    for (auto& target : guides)
        target.release();
    modelInput.release();
    prob.release();
    stats.release();
    for (auto& target : coeffs)
        target.release();
    for (auto& target : mattes)
        target.release();
    output = guide = model = PixelSize{};
    hasHistory = false;
}

void MatteRefiner::release() {
    releaseTargets();
    programs.release();
    if (vertexArray != 0) {
        GLuint name = vertexArray;
        glDeleteVertexArrays(1, &name);
    }
    vertexArray = 0;
}

} // namespace blazonet::person
