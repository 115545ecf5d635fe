/*
 * Converts RGBA8 buffers between straight and premultiplied alpha and between top-first and
 * bottom-first row order.
 */
#include "host/render/media/Pixels.h"

#include <cstring>

namespace render {

void premultiply(std::vector<uint8_t>& rgba) {
    // Bytes past the last whole pixel are left untouched.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        if (a == 255) continue;
        // The +127 rounds to nearest: colour 200 at alpha 128 gives (25600 + 127) / 255 = 100.
        for (int c = 0; c < 3; ++c)
            rgba[i + c] = uint8_t((rgba[i + c] * a + 127) / 255);
    }
}

void unpremultiply(std::vector<uint8_t>& rgba) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) {
            // A colour above its alpha can come out past 255, e.g. 200 at alpha 100 gives (51000 +
            // 50) / 100 = 510, hence the clamp.
            const unsigned v = a == 0 ? 0 : (rgba[i + c] * 255 + a / 2) / a;
            rgba[i + c] = uint8_t(v > 255 ? 255 : v);
        }
    }
}

void flipRows(const uint8_t* in, int32_t width, int32_t height, std::vector<uint8_t>& out) {
    const size_t row = size_t(width) * 4;
    out.resize(row * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(out.data() + row * size_t(height - 1 - y), in + row * size_t(y), row);
}

} // namespace render
