#pragma once
// The bracket around one frame of an instance: it remembers the host's framebuffer,
// which texture units and blending the frame used, owns every blend setting the passes
// ask for, and puts GL back to the host's defaults at the end.
#include <cstdint>

namespace fx {

struct RenderTarget;

struct FrameBracket {
    uint32_t hostFramebuffer = 0; // the host's framebuffer for the current frame
    int32_t highestUnit = -1;     // highest unit bound by bindTexture this frame
    bool blendEnabled = false;    // blending is on because we turned it on

    void beginFrame(uint32_t hostFramebufferName);
    void bindTexture(int unit, uint32_t texture);
    void bindHostTarget(int width, int height);
    void bindTarget(const RenderTarget& target); // defined with RenderTarget
    /// Sets every pixel of the viewport (0, 0, width, height) to `rgba`, nothing outside it.
    void clearViewport(const float rgba[4], int width, int height);

    void blendOff();
    /// Premultiplied over: source + destination * (1 - source alpha).
    void blendPremultiplied();
    /// Destination becomes source * (1 - keep) + destination * keep, alpha included.
    void blendCrossfade(float keep);
    /// Puts back what a frame may have changed: blending (colour too), units, program,
    /// vertex array, array buffer and the host framebuffer.
    void restore();
};

} // namespace fx
