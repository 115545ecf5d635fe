#pragma once
// A framebuffer with several same-sized colour attachments, for a pass that writes
// more than four values per texel. Plain record: destroying it frees nothing.
#include <cstdint>

#include "fx/gl/GlTexture.h"

namespace blazonet::person {

struct MultiTarget {
    static constexpr int kMaxColors = 4;
    uint32_t framebuffer = 0; // non-zero only for a complete target
    fx::GlTexture colors[kMaxColors];
    int count = 0;

    /// Releases, then makes `colorCount` textures of one format attached at
    /// GL_COLOR_ATTACHMENT0.. with all of them as draw buffers. On failure everything is
    /// zero. Leaves the previously bound framebuffers bound.
    bool create(int width, int height, int colorCount, uint32_t internalFormat);
    /// Deletes the framebuffer, then the textures; all fields become zero.
    void release();
};

} // namespace blazonet::person
