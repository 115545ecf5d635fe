/*
 * Carries out in GL the crops and pastes that the stage tracker plans. Two programs do all the
 * drawing: crop samples a window of a source at a target's size, and paste draws an answer at a
 * window of a target. Each is a three-vertex draw whose sampler sits on unit 0. createPrograms
 * must succeed, and the ensure calls must have made the targets, before any draw. Answers are kept
 * in the whole-frame target or a person's slot, or max-blended into the sweep grid; the grids are
 * queued on the read-back ring, and drawComposite lays every shown person's slot back onto one
 * map.
 */
#include "effect/person/StageKey.h"

#include "effect/person/StageShaders.h"
#include "fx/gl/Gl.h"
#include "fx/gl/UniformLookup.h"

namespace blazonet::person {

namespace {

// Set once per program as its sampler's unit, so a draw only has to bind its texture to this unit.
constexpr int kSourceUnit = 0; // the crop's source and the paste's answer

void bindTarget(const fx::RenderTarget& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, target.color.width, target.color.height);
}

// Re-made only when the size or format changes; true when the target is complete.
bool makeTarget(fx::RenderTarget& target, PixelSize size, GLenum format) {
    target.ensure(size.width, size.height, format, GL_NEAREST, GL_CLAMP_TO_EDGE);
    // A zero framebuffer marks a target that could not be completed; every caller tests the
    // result.
    return target.framebuffer != 0;
}

// Builds the program, looks its uniforms up and ties its one sampler to kSourceUnit.
bool buildProgram(fx::ShaderProgram& program, const char* source, const char* name,
                  const fx::UniformLookup* rows, size_t count, const char* sampler) {
    if (!program.build(source, name)) return false;
    int32_t at = -1;
    // The sampler is looked up apart from the caller's rows, and a failed lookup in either fails
    // the build.
    const fx::UniformLookup samplerRow[] = {{sampler, &at}};
    if (!fx::lookUpUniforms(program.id, name, rows, count) ||
        !fx::lookUpUniforms(program.id, name, samplerRow))
        return false;
    // glProgramUniform1i sets the unit without making the program current.
    glProgramUniform1i(program.id, at, kSourceUnit);
    return true;
}

void setWindow(int32_t at, const FrameBox& w) {
    glUniform4f(at, w.x0, w.y0, w.x1, w.y1);
}

void setSize(int32_t at, const fx::RenderTarget& target) {
    glUniform2f(at, float(target.color.width), float(target.color.height));
}

// The whole of a target, used where an answer is copied at its own size.
constexpr FrameBox kEverything{0.0f, 0.0f, 1.0f, 1.0f};

} // namespace

bool StageKey::createPrograms() {
    using namespace person_shaders;
    const fx::UniformLookup cropRows[] = {
        {"uMaxUV", &cropAt.maxUV}, {"uWindow", &cropAt.window}, {"uOutSize", &cropAt.outSize}};
    const fx::UniformLookup pasteRows[] = {{"uWindow", &pasteAt.window},
                                           {"uOutSize", &pasteAt.outSize}};
    // The chain stops at the first failure, and release then deletes whatever was made.
    bool made = buildProgram(crop, stage_crop_frag, "stage_crop", cropRows, 3, "uSrc") &&
                buildProgram(paste, stage_paste_frag, "stage_paste", pasteRows, 2, "uAnswer") &&
                readback.create();
    if (made) {
        GLuint name = 0;
        glGenVertexArrays(1, &name);
        vertexArray = name;
        made = vertexArray != 0;
    }
    if (!made) release();
    return made;
}

bool StageKey::ensureFrameTargets(const StageSizes& wanted) {
    // whole's framebuffer stands for all four frame targets: releaseTargets clears it together
    // with the others and resets sizes, so after a failure the next call makes them all again.
    const bool same = whole.framebuffer != 0 && sizes.wholeAnswer == wanted.wholeAnswer &&
                      sizes.sweepWidth == wanted.sweepWidth && sizes.composite == wanted.composite;
    if (same) return true;
    sizes = wanted;
    // The sweep grid is sweepWidth cells across and kSweepGridLines high; the person grid is a
    // fixed square.
    const bool made = makeTarget(whole, wanted.wholeAnswer, GL_R16F) &&
                      makeTarget(sweep, {wanted.sweepWidth, kSweepGridLines}, GL_R8) &&
                      makeTarget(composite, wanted.composite, GL_R16F) &&
                      makeTarget(personGrid, {kPersonGridSide, kPersonGridSide}, GL_R8);
    // releaseTargets also drops the crop picture and the slots, so the next ensureCropTargets has
    // to make them again.
    if (!made) releaseTargets();
    return made;
}

bool StageKey::ensureCropTargets(PixelSize netInput, PixelSize netOutput) {
    // There is no size check here: ensure re-makes a target only when its size or format changes.
    bool made = makeTarget(cropInput, netInput, GL_RGBA8);
    for (auto& slot : slots)
        made = made && makeTarget(slot, netOutput, GL_R16F);
    if (!made) {
        cropInput.release();
        for (auto& slot : slots)
            slot.release();
    }
    return made;
}

uint32_t StageKey::drawCrop(fx::FrameBracket& gl, uint32_t inputTexture, float maxU, float maxV,
                            const FrameBox& window) {
    // Blending is off so the crop replaces the picture's previous contents.
    gl.blendOff();
    glBindVertexArray(vertexArray);
    bindTarget(cropInput);
    crop.use();
    gl.bindTexture(kSourceUnit, inputTexture);
    glUniform2f(cropAt.maxUV, maxU, maxV);
    setWindow(cropAt.window, window);
    setSize(cropAt.outSize, cropInput);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    return cropInput.color.id;
}

namespace {

// `answer` drawn at `window` of `target` with the blending already set.
void drawPaste(fx::FrameBracket& gl, const fx::ShaderProgram& paste, int32_t windowAt,
               int32_t sizeAt, const fx::RenderTarget& target, uint32_t answer,
               const FrameBox& window) {
    // The caller sets blending and binds the vertex array before this.
    bindTarget(target);
    paste.use();
    gl.bindTexture(kSourceUnit, answer);
    setWindow(windowAt, window);
    setSize(sizeAt, target);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

void clear(fx::FrameBracket& gl, const fx::RenderTarget& target) {
    static const float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bindTarget(target);
    gl.clearViewport(kZero, target.color.width, target.color.height);
}

} // namespace

void StageKey::keepWholeAnswer(fx::FrameBracket& gl, uint32_t answer) {
    gl.blendOff();
    glBindVertexArray(vertexArray);
    // Copied at full size with blending off, replacing the previous answer.
    drawPaste(gl, paste, pasteAt.window, pasteAt.outSize, whole, answer, kEverything);
}

void StageKey::pasteIntoSweep(fx::FrameBracket& gl, uint32_t answer, const FrameBox& window,
                              bool last) {
    glBindVertexArray(vertexArray);
    // Maximum blending keeps the larger value where windows overlap; it is turned off again so
    // that later draws in the frame replace.
    gl.blendMax();
    drawPaste(gl, paste, pasteAt.window, pasteAt.outSize, sweep, answer, window);
    gl.blendOff();
    if (!last) return;
    // The finished grid is queued for reading, then cleared so the next sweep starts from zero.
    readback.request(sweep.framebuffer, sweep.color.width, sweep.color.height,
                     StageAnswerKind::Sweep, 0, kEverything);
    clear(gl, sweep);
}

void StageKey::clearSweep(fx::FrameBracket& gl) {
    clear(gl, sweep);
}

void StageKey::keepPersonAnswer(fx::FrameBracket& gl, int slot, uint32_t answer, uint32_t id,
                                const FrameBox& window) {
    // An out-of-range slot is ignored and nothing is drawn.
    if (slot < 0 || slot >= kMaxPeople) return;
    gl.blendOff();
    glBindVertexArray(vertexArray);
    drawPaste(gl, paste, pasteAt.window, pasteAt.outSize, slots[slot], answer, kEverything);
    // The crop program, with maxUV 1 and the whole window, reduces the entire slot into the small
    // person grid.
    bindTarget(personGrid);
    crop.use();
    gl.bindTexture(kSourceUnit, slots[slot].color.id);
    glUniform2f(cropAt.maxUV, 1.0f, 1.0f);
    setWindow(cropAt.window, kEverything);
    setSize(cropAt.outSize, personGrid);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // The id and window travel with the read-back, so the tracker can match a late grid to its
    // person and place it on the frame.
    readback.request(personGrid.framebuffer, kPersonGridSide, kPersonGridSide,
                     StageAnswerKind::Person, id, window);
}

uint32_t StageKey::drawComposite(fx::FrameBracket& gl, const StageTracker& tracker) {
    glBindVertexArray(vertexArray);
    clear(gl, composite);
    gl.blendMax();
    for (int i = 0; i < kMaxPeople; ++i) {
        const StagePerson& person = tracker.people[i];
        // Skips free slots, people whose own answer has not yet keyed them, and slots that were
        // never made.
        if (person.id == 0 || !person.hasMatte || slots[i].framebuffer == 0) continue;
        // matteWindow is the window of the person's latest run, so the answer lands where its crop
        // was taken even after window has followed the box elsewhere.
        drawPaste(gl, paste, pasteAt.window, pasteAt.outSize, composite, slots[i].color.id,
                  person.matteWindow);
    }
    gl.blendOff();
    return composite.color.id;
}

size_t StageKey::gpuBytes() const {
    size_t bytes = readback.gpuBytes();
    for (const fx::RenderTarget* target : {&whole, &sweep, &composite, &cropInput, &personGrid})
        bytes += fx::textureBytes(target->color);
    for (const auto& slot : slots)
        bytes += fx::textureBytes(slot.color);
    return bytes;
}

void StageKey::releaseTargets() {
    for (fx::RenderTarget* target : {&whole, &sweep, &composite, &cropInput, &personGrid})
        target->release();
    for (auto& slot : slots)
        slot.release();
    sizes = StageSizes{};
}

void StageKey::release() {
    releaseTargets();
    readback.release();
    crop.release();
    paste.release();
    // Uniform locations return to −1 along with the programs.
    cropAt = {};
    pasteAt = {};
    // Guarded and zeroed, so a second release deletes nothing.
    if (vertexArray != 0) {
        GLuint name = vertexArray;
        glDeleteVertexArrays(1, &name);
    }
    vertexArray = 0;
}

} // namespace blazonet::person
