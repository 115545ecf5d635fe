#pragma once
// Per-instance GL bookkeeping for one frame: the host framebuffer, the texture
// units and blending a frame used, and the reset to the host's defaults.
#include <cstdint>

namespace fx {

struct RenderTarget;

struct GlState {
    uint32_t vertexArray = 0;     // empty VAO of the full-screen draw; 0 = none
    uint32_t hostFramebuffer = 0; // the host's framebuffer for the current frame
    int32_t highestUnit = -1;     // highest unit bound by bindTexture this frame
    bool blendEnabled = false;    // blending is on because we turned it on

    bool createFullscreenTriangle();
    void releaseFullscreenTriangle();
    void drawFullscreenTriangle();

    void beginFrame(uint32_t hostFramebufferName);
    void bindTexture(int unit, uint32_t texture);
    void bindHostTarget(int width, int height);
    void bindTarget(const RenderTarget& target); // defined with RenderTarget
    void blendOff();
    void blendPremultiplied();
    /// Puts back what a frame may have changed: blending, units, program, VAO, buffer, FBO.
    void restore();
};

} // namespace fx
