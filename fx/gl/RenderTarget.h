#pragma once
// A framebuffer whose only colour attachment is a GlTexture; re-created only when
// its size or internal format changes. Plain record: destroying it frees nothing.
#include <cstdint>

#include "fx/gl/GlTexture.h"

namespace fx {

struct RenderTarget {
    uint32_t framebuffer = 0; // non-zero only for a complete target
    GlTexture color;          // attached at GL_COLOR_ATTACHMENT0; gives size and format

    /// Releases, then makes a complete target cleared to (0, 0, 0, 0); on failure
    /// everything is zero. Leaves the previously bound framebuffers bound.
    bool create(int width, int height, uint32_t internalFormat, uint32_t filter, uint32_t wrap);
    /// Re-creates unless a target of this size and format exists (filter and wrap are
    /// not compared). True when it re-created, whatever the outcome.
    bool ensure(int width, int height, uint32_t internalFormat, uint32_t filter, uint32_t wrap);
    /// Deletes the framebuffer, then the texture; all fields become zero.
    void release();
};

} // namespace fx
