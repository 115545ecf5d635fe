#include "fx/gl/FrameBracket.h"

#include "fx/gl/Gl.h"

namespace fx {

void FrameBracket::beginFrame(uint32_t hostFramebufferName) {
    hostFramebuffer = hostFramebufferName;
    highestUnit = -1;
    blendEnabled = false;
}

void FrameBracket::bindTexture(int unit, uint32_t texture) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (unit > highestUnit) highestUnit = unit;
}

void FrameBracket::bindHostTarget(int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, hostFramebuffer);
    glViewport(0, 0, width, height);
}

void FrameBracket::clearViewport(const float rgba[4], int width, int height) {
    // A clear ignores the viewport; the scissor keeps it inside, and the host's box stays.
    GLint box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width, height);
    glClearBufferfv(GL_COLOR, 0, rgba);
    glScissor(box[0], box[1], box[2], box[3]);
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

void FrameBracket::blendCrossfade(float keep) {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendColor(0.0f, 0.0f, 0.0f, keep);
    glBlendFunc(GL_ONE_MINUS_CONSTANT_ALPHA, GL_CONSTANT_ALPHA);
    blendEnabled = true;
}

void FrameBracket::restore() {
    glDisable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendColor(0.0f, 0.0f, 0.0f, 0.0f);
    blendEnabled = false;
    for (int unit = highestUnit; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    highestUnit = -1;
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, hostFramebuffer);
}

} // namespace fx
