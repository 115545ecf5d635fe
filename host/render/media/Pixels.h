#pragma once
// RGBA8 images as they travel between ffmpeg (top row first, straight alpha)
// and the plug-in (bottom row first, premultiplied alpha); opaque video may
// travel as 8-bit Y'CbCr 4:2:0 instead, both ways, in NV12 (the layout x264 keeps
// its frames in, so the encoder takes it as it comes).
#include "host/render/media/YuvColour.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace render {

enum class PixelLayout {
    Rgba, // 4 bytes a pixel
    Nv12, // Y'CbCr 4:2:0: the Y plane, then Cb and Cr interleaved at half width and height
          // (even sizes only)
};

/// ffmpeg's name for raw frames of `layout`.
inline const char* rawPixelFormat(PixelLayout layout) {
    return layout == PixelLayout::Rgba ? "rgba" : "nv12";
}

/// Bytes of a w x h picture in `layout`.
inline size_t pictureBytes(int32_t w, int32_t h, PixelLayout layout) {
    const size_t pixels = size_t(w) * size_t(h);
    return layout == PixelLayout::Rgba ? pixels * 4 : pixels * 3 / 2;
}

struct Image {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba; // top row first; the planes for Nv12
    bool premultiplied = false;
    PixelLayout layout = PixelLayout::Rgba;
    YuvColour colour; // the planes' matrix and range (Nv12 only)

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
