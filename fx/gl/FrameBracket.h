#pragma once
// The bracket around one frame of an instance. On entry it saves the host's value of
// every row of the GL state table and sets what the frame draws with; during the frame
// it owns texture units, blending and the clear; on exit it puts the host's values back.
// A host in GL's initial state therefore finds that state again.
#include <cstdint>

#include "fx/gl/GlStateItems.h"

namespace fx {

struct RenderTarget;

struct FrameBracket {
    /// Units whose bindings the bracket saves and puts back; the passes use fewer.
    static constexpr int kTrackedUnits = 16;

    /// The host's bindings of one unit, read when the frame first binds there.
    struct HostUnit {
        uint32_t texture2d = 0;
        uint32_t textureArray = 0;
        uint32_t sampler = 0;
    };

    uint32_t hostFramebuffer = 0; // the host's framebuffer for the current frame
    int32_t highestUnit = -1;     // highest unit bound by bindTexture this frame
    bool blendEnabled = false;    // blending is on because we turned it on
    bool inFrame = false;         // between beginFrame and restore: `host` holds the host's values
    GlStateSnapshot host;         // the host's values, read by beginFrame
    bool setOnEntry[kGlStateRowCount] = {}; // rows beginFrame changed
    HostUnit hostUnits[kTrackedUnits];

    /// Saves the host's state and sets what the frame needs (see GlStateItems).
    void beginFrame(uint32_t hostFramebufferName);
    /// Binds `texture` to GL_TEXTURE_2D (or `target`) of `unit`, which stays active; the
    /// unit's host bindings are saved first and its sampler object unbound.
    void bindTexture(int unit, uint32_t texture, uint32_t target = 0x0DE1 /* GL_TEXTURE_2D */);
    void bindHostTarget(int width, int height);
    void bindTarget(const RenderTarget& target); // defined with RenderTarget
    /// Sets every pixel of the viewport (0, 0, width, height) to `rgba`, nothing outside it.
    void clearViewport(const float rgba[4], int width, int height);

    void blendOff();
    /// Premultiplied over: source + destination * (1 - source alpha).
    void blendPremultiplied();
    /// Destination becomes source * (1 - keep) + destination * keep, alpha included.
    void blendCrossfade(float keep);
    /// Destination becomes the larger of source and destination, per channel.
    void blendMax();
    /// Puts back every unit the frame bound and every row the frame set or changed; without
    /// a beginFrame before it there is nothing saved, and it does nothing.
    void restore();

  private:
    void saveUnit(int unit);
};

} // namespace fx
