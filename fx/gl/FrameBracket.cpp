/*
 * Keeps one frame's GL changes reversible. beginFrame reads every row of the state table into
 * `host` and writes a row's initial value only where the row asks for it and the host's value
 * differs. bindTexture saves each unit's host bindings the first time the frame reaches that unit,
 * and the blend setters record that blending is on. restore puts the saved units back from the
 * highest down and rewrites the marked rows. Calls go beginFrame, then binds and draws, then
 * restore; a restore on its own only clears the counters.
 */
#include "fx/gl/FrameBracket.h"

#include "fx/gl/Gl.h"

namespace fx {

void FrameBracket::beginFrame(uint32_t hostFramebufferName) {
    hostFramebuffer = hostFramebufferName;
    highestUnit = -1;
    blendEnabled = false;
    inFrame = true;
    const GlStateItem* items = glStateItems();
    for (int row = 0; row < kGlStateRowCount; ++row) {
        const GlStateItem& item = items[row];
        item.read(host.values[row]);
        // Example: a row that needs its initial value but already holds it is not written here,
        // and restore writes it back only if the row passes changes on.
        setOnEntry[row] = item.frameNeedsInitial && host.values[row] != item.initial;
        if (setOnEntry[row]) item.write(item.initial);
    }
}

// Reads the bindings of the active unit, so the caller must make `unit` active first.
void FrameBracket::saveUnit(int unit) {
    HostUnit& saved = hostUnits[unit];
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    saved.texture2d = GLuint(name);
    glGetIntegerv(GL_TEXTURE_BINDING_2D_ARRAY, &name);
    saved.textureArray = GLuint(name);
    glGetIntegerv(GL_SAMPLER_BINDING, &name);
    saved.sampler = GLuint(name);
    // A host's sampler object would override the filtering and wrapping of our textures.
    if (saved.sampler != 0) glBindSampler(GLuint(unit), 0);
}

void FrameBracket::bindTexture(int unit, uint32_t texture, uint32_t target) {
    // Each unit up to this one is saved once, before the frame first binds there.
    for (int u = highestUnit + 1; u <= unit && u < kTrackedUnits; ++u) {
        glActiveTexture(GL_TEXTURE0 + GLenum(u));
        saveUnit(u);
    }
    // This can go past kTrackedUnits - 1; restore clamps to the saved range, and units at or past
    // it are bound but never saved.
    if (unit > highestUnit) highestUnit = unit;
    glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    glBindTexture(GLenum(target), texture);
}

void FrameBracket::bindHostTarget(int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, hostFramebuffer);
    glViewport(0, 0, width, height);
}

void FrameBracket::clearViewport(const float rgba[4], int width, int height) {
    // A clear ignores the viewport; the scissor keeps it inside. The host's scissor
    // state comes back with restore.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width, height);
    glClearBufferfv(GL_COLOR, 0, rgba);
    glDisable(GL_SCISSOR_TEST);
}

void FrameBracket::blendOff() {
    if (blendEnabled) glDisable(GL_BLEND);
    blendEnabled = false;
}

void FrameBracket::blendPremultiplied() {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    blendEnabled = true;
}

// Example: keep 0.25 gives 0.75 of the source plus 0.25 of the destination in all four channels,
// since both factors come from the constant alpha.
void FrameBracket::blendCrossfade(float keep) {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendColor(0.0f, 0.0f, 0.0f, keep);
    glBlendFunc(GL_ONE_MINUS_CONSTANT_ALPHA, GL_CONSTANT_ALPHA);
    blendEnabled = true;
}

void FrameBracket::blendMax() {
    glEnable(GL_BLEND);
    glBlendEquation(GL_MAX); // the factors do not apply to GL_MAX
    blendEnabled = true;
}

void FrameBracket::restore() {
    blendEnabled = false;
    if (!inFrame) {
        highestUnit = -1;
        return;
    }
    inFrame = false;
    const int tracked = highestUnit < kTrackedUnits ? highestUnit : kTrackedUnits - 1;
    for (int unit = tracked; unit >= 0; --unit) {
        const HostUnit& saved = hostUnits[unit];
        glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        glBindTexture(GL_TEXTURE_2D, saved.texture2d);
        glBindTexture(GL_TEXTURE_2D_ARRAY, saved.textureArray);
        if (saved.sampler != 0) glBindSampler(GLuint(unit), saved.sampler);
    }
    highestUnit = -1;
    const GlStateItem* items = glStateItems();
    for (int row = 0; row < kGlStateRowCount; ++row)
        if (setOnEntry[row] || items[row].passesChange) items[row].write(host.values[row]);
}

} // namespace fx
