/*
 * Turns the host input and the net's probability into an output-size matte through a chain of
 * three-vertex triangle draws, each into one of its own targets. createPrograms comes first, then
 * ensureTargets. Each frame drawGuide flips guideNow and draws the guide that drawModelInput and
 * refine then read. refine runs prob, stats, coeffs and two box passes on the guide grid, then the
 * final pass at matte size. guideNow and matteNow alternate between two slots, so last frame's
 * guide and matte stay readable for one more frame. releaseTargets clears hasHistory, so a remade
 * set is never blended with stale contents.
 */
#include "effect/person/MatteRefiner.h"

#include "fx/gl/Gl.h"

namespace blazonet::person {

namespace {

// Binds the target for both drawing and reading and covers all of it with the viewport; every pass
// calls this because the targets differ in size.
void bindTarget(uint32_t framebuffer, PixelSize size) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, size.width, size.height);
}

void setSize(int32_t at, PixelSize size) {
    glUniform2f(at, float(size.width), float(size.height));
}

// Each target clamps at its edges, so samples past the border repeat the edge texels.
bool makeTarget(fx::RenderTarget& target, PixelSize size, GLenum format, GLenum filter) {
    return target.create(size.width, size.height, format, filter, GL_CLAMP_TO_EDGE);
}

} // namespace

bool MatteRefiner::createPrograms(const MatteSources& sources) {
    if (!programs.build(sources)) return false;
    GLuint name = 0;
    glGenVertexArrays(1, &name);
    vertexArray = name;
    // A zero name means no vertex array was made; the programs are released too, so a failure
    // leaves nothing half built.
    if (vertexArray == 0) programs.release();
    return vertexArray != 0;
}

bool MatteRefiner::ensureTargets(PixelSize outputSize, PixelSize modelSize) {
    const PixelSize matteSize = matteSizeFor(outputSize.width, outputSize.height);
    // A released set has a zero framebuffer, so this reuses only a complete set. The comparison is
    // against the matte size, not the output size: an 8192×4320 output keeps a 4096×2160 matte
    // (scale min(1, 4096/4320, 4096/8192) = 0.5).
    if (mattes[0].framebuffer != 0 && output == matteSize && model == modelSize) return true;
    // Releasing first also clears hasHistory, so the first refine on the new set takes its matte
    // unblended.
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

void MatteRefiner::drawGuide(fx::FrameBracket& gl, uint32_t inputTexture, float maxU, float maxV) {
    // Flipping before the draw leaves guides[1 - guideNow] with the previous frame's guide, which
    // refine samples as kGuideThen.
    guideNow = 1 - guideNow;
    gl.blendOff();
    glBindVertexArray(vertexArray);
    bindTarget(guides[guideNow].framebuffer, guide);
    programs.area.use();
    gl.bindTexture(MatteUnits::kAreaSource, inputTexture);
    // maxU and maxV restrict sampling to the used part of a padded input.
    glUniform2f(programs.uniforms.area.maxUV, maxU, maxV);
    setSize(programs.uniforms.area.outSize, guide);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

// For a 1920×1080 output the guide is 480×270, which covers a 256×144 net input, so the net input
// is downsampled from the guide with maxUV 1 because the guide is fully used. For a 1080×1920
// output the guide is 152×270, narrower than a 256×256 net input, so the raw input is sampled with
// its own maxUV instead.
uint32_t MatteRefiner::drawModelInput(fx::FrameBracket& gl, uint32_t inputTexture, float maxU,
                                      float maxV) {
    // The host's colours are premultiplied: they are the picture over black, which is
    // what the net should see, so they go in as they are.
    const bool fromGuide = guide.width >= model.width && guide.height >= model.height;
    gl.blendOff();
    glBindVertexArray(vertexArray);
    bindTarget(modelInput.framebuffer, model);
    programs.area.use();
    gl.bindTexture(MatteUnits::kAreaSource, fromGuide ? guides[guideNow].color.id : inputTexture);
    glUniform2f(programs.uniforms.area.maxUV, fromGuide ? 1.0f : maxU, fromGuide ? 1.0f : maxV);
    setSize(programs.uniforms.area.outSize, model);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    return modelInput.color.id;
}

uint32_t MatteRefiner::refine(fx::FrameBracket& gl, uint32_t probTexture, uint32_t inputTexture,
                              float maxU, float maxV, float deltaTime, bool firstFrame) {
    using U = MatteUnits;
    const MatteUniforms& at = programs.uniforms;
    gl.blendOff();
    glBindVertexArray(vertexArray);

    // Writes the probability, of any size, onto the guide grid. Its texture is later bound again
    // as kMotion in the final pass.
    bindTarget(prob.framebuffer, guide);
    programs.prob.use();
    gl.bindTexture(U::kProb, probTexture);
    gl.bindTexture(U::kGuideNow, guides[guideNow].color.id);
    gl.bindTexture(U::kGuideThen, guides[1 - guideNow].color.id);
    setSize(at.prob.outSize, guide);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    bindTarget(stats.framebuffer, guide);
    programs.stats.use();
    gl.bindTexture(U::kStatsGuide, guides[guideNow].color.id);
    gl.bindTexture(U::kStatsProb, prob.color.id);
    glUniform1i(at.stats.radius, kGuideRadius);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    // The coeffs program reads the four stats attachments from consecutive units starting at
    // kMeans.
    bindTarget(coeffs[0].framebuffer, guide);
    programs.coeffs.use();
    for (int i = 0; i < 4; ++i)
        gl.bindTexture(U::kMeans + i, stats.colors[i].id);
    glUniform1i(at.coeffs.radius, kGuideRadius);
    glUniform1f(at.coeffs.epsilon, kGuideEpsilon);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    // Box mean of a, b: along rows into coeffs[1], along columns back into coeffs[0].
    programs.blur.use();
    glUniform1i(at.blur.radius, kGuideRadius);
    // Pass 0 uses step (1, 0) and pass 1 uses step (0, 1). No pass reads and writes the same
    // target, and the result ends in coeffs[0], which the final pass binds.
    for (int pass = 0; pass < 2; ++pass) {
        bindTarget(coeffs[1 - pass].framebuffer, guide);
        gl.bindTexture(U::kBlurSource, coeffs[pass].color.id);
        glUniform2i(at.blur.step, 1 - pass, pass);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }

    // History is ignored when the caller starts a key or when the targets were just remade.
    const bool fresh = firstFrame || !hasHistory;
    // The flip leaves last frame's matte in mattes[1 - matteNow], which is bound as kPrevious.
    matteNow = 1 - matteNow;
    bindTarget(mattes[matteNow].framebuffer, output);
    programs.final.use();
    gl.bindTexture(U::kInput, inputTexture);
    gl.bindTexture(U::kCoeffs, coeffs[0].color.id);
    gl.bindTexture(U::kMotion, prob.color.id);
    gl.bindTexture(U::kPrevious, mattes[1 - matteNow].color.id);
    glUniform2f(at.final.maxUV, maxU, maxV);
    setSize(at.final.outSize, output);
    // At 60 fps with τ = 0.2 s this is 1 − e^(−0.0833) ≈ 0.08 of the new answer.
    glUniform1f(at.final.share, steadyShare(deltaTime));
    glUniform1i(at.final.first, fresh ? 1 : 0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // Set only after a draw, so the next call blends with this matte.
    hasHistory = true;
    return mattes[matteNow].color.id;
}

size_t MatteRefiner::gpuBytes() const {
    size_t bytes = fx::textureBytes(modelInput.color) + fx::textureBytes(prob.color);
    for (const auto& target : guides)
        bytes += fx::textureBytes(target.color);
    // Only stats.count attachments exist, so only those are counted.
    for (int i = 0; i < stats.count; ++i)
        bytes += fx::textureBytes(stats.colors[i]);
    for (const auto& target : coeffs)
        bytes += fx::textureBytes(target.color);
    for (const auto& target : mattes)
        bytes += fx::textureBytes(target.color);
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
    // Sizes go to zero along with the textures, so no stale size survives a release.
    output = guide = model = PixelSize{};
    hasHistory = false;
}

// vertexArray is zeroed after deleting, so a second call makes no GL delete.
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
