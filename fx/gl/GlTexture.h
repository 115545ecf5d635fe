#pragma once
// One 2D texture with its size and internal format. A plain record: create and
// release are explicit, and destroying the record frees nothing.
#include <cstddef>
#include <cstdint>

namespace fx {

/// Pixel-transfer format and type that an internal format implies when no pixels are given.
struct PixelTransfer {
    uint32_t format;
    uint32_t type;
};
PixelTransfer pixelTransferFor(uint32_t internalFormat);

struct GlTexture {
    uint32_t id = 0; // GL texture name; 0 = none
    int32_t width = 0;
    int32_t height = 0;
    uint32_t internalFormat = 0;

    /// Replaces whatever the record held. `pixels` are tightly packed rows (bottom row
    /// first) in `format`/`type`, or null. True when the one glGetError afterwards reports
    /// no error; on false a created name stays recorded for release. Restores the active
    /// unit, unit 0's 2D binding and the unpack alignment.
    bool create(int width, int height, uint32_t internalFormat, uint32_t filter, uint32_t wrap,
                const void* pixels, uint32_t format, uint32_t type, bool mipmaps);
    /// Deletes the texture if any; all fields become zero.
    void release();
};

/// Bytes of GPU memory the texture's level 0 holds, by its internal format (4 a texel for
/// formats not listed).
size_t textureBytes(const GlTexture& texture);

} // namespace fx
