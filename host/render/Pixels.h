#pragma once
// RGBA8 images as they travel between ffmpeg (top row first, straight alpha)
// and the plug-in (bottom row first, premultiplied alpha).
#include <cstdint>
#include <vector>

namespace render {

struct Image {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba; // top row first
    bool premultiplied = false;

    bool sameSize(const Image& other) const {
        return width == other.width && height == other.height;
    }
};

/// Multiplies colour by alpha in place (rounded).
void premultiply(std::vector<uint8_t>& rgba);
/// Divides colour by alpha in place (rounded, clamped); fully transparent pixels become 0.
void unpremultiply(std::vector<uint8_t>& rgba);
/// Swaps the row order (top-first <-> bottom-first) into `out`.
void flipRows(const uint8_t* in, int32_t width, int32_t height, std::vector<uint8_t>& out);

} // namespace render
