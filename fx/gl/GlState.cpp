/*
 * Tracks a frame's texture units, blending and host framebuffer without reading the host's values:
 * restore sets fixed values instead of saved ones, and the full-screen helpers mirror
 * FullscreenTriangle.
 */
#include "fx/gl/GlState.h"

#include "fx/gl/Gl.h"

namespace fx {

bool GlState::createFullscreenTriangle() {
    if (vertexArray == 0) {
        GLuint name = 0;
        glGenVertexArrays(1, &name);
        vertexArray = name;
    }
    return vertexArray != 0;
}

void GlState::releaseFullscreenTriangle() {
    if (vertexArray != 0) {
        GLuint name = vertexArray;
        glDeleteVertexArrays(1, &name);
    }
    vertexArray = 0;
}

void GlState::drawFullscreenTriangle() {
    glBindVertexArray(vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

void GlState::beginFrame(uint32_t hostFramebufferName) {
    hostFramebuffer = hostFramebufferName;
    highestUnit = -1;
    blendEnabled = false;
}

// A unit above highestUnit widens the range that restore clears; no host binding is saved here.
void GlState::bindTexture(int unit, uint32_t texture) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (unit > highestUnit) highestUnit = unit;
}

void GlState::bindHostTarget(int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, hostFramebuffer);
    glViewport(0, 0, width, height);
}

void GlState::blendOff() {
    if (blendEnabled) glDisable(GL_BLEND);
    blendEnabled = false;
}

void GlState::blendPremultiplied() {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    blendEnabled = true;
}

void GlState::restore() {
    // Blending goes back to GL's initial state of disabled, GL_FUNC_ADD, GL_ONE and GL_ZERO,
    // whatever the frame set.
    glDisable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ZERO);
    blendEnabled = false;
    // Example: with highestUnit 2, texture 0 is bound to units 2, 1 and 0, and unit 0 is then left
    // active.
    for (int unit = highestUnit; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    highestUnit = -1;
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The host's framebuffer from beginFrame is left bound.
    glBindFramebuffer(GL_FRAMEBUFFER, hostFramebuffer);
}

} // namespace fx
