/*
 * Loads a PNG atlas into RGBA8 levels stored bottom row first, builds a box-filtered mipmap chain
 * down to 1 x 1, and samples it the way a texture unit would. sampleLevel filters one level
 * bilinearly with edge clamping, and sampleTexture picks two neighbouring levels from the log2 of
 * the pixel footprint and blends them. loadAtlasTexture must fill the levels first, because
 * sampleTexture reads levels[0] without checking.
 */
#include "atlas_sampler.h"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Next level by averaging 2 x 2 texels (the last row or column alone when the size is odd).
AtlasLevel halve(const AtlasLevel& src) {
    // Each side is halved and floored but never drops below 1, so 5 x 1 becomes 2 x 1.
    AtlasLevel dst;
    dst.width = std::max(1, src.width / 2);
    dst.height = std::max(1, src.height / 2);
    dst.texels.resize(size_t(dst.width) * dst.height * 4);
    for (int y = 0; y < dst.height; ++y) {
        for (int x = 0; x < dst.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                int sum = 0, n = 0;
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        // Clamping only takes effect when a source side is already 1; that single
                        // row or column is then read for both dx or both dy.
                        const int sx = std::min(2 * x + dx, src.width - 1);
                        const int sy = std::min(2 * y + dy, src.height - 1);
                        sum += src.texels[(size_t(sy) * src.width + sx) * 4 + c];
                        ++n;
                    }
                }
                // n is 4 every time; adding n / 2 rounds to nearest, so a sum of 5 gives (5 + 2) /
                // 4 = 1.
                dst.texels[(size_t(y) * dst.width + x) * 4 + c] = uint8_t((sum + n / 2) / n);
            }
        }
    }
    return dst;
}

Rgba mix(const Rgba& a, const Rgba& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

} // namespace

bool loadAtlasTexture(const std::string& path, AtlasTexture& out, std::string& error) {
    int w = 0, h = 0, channels = 0;
    // Asking stb_image for 4 channels yields RGBA whatever the file holds, and the unique_ptr
    // frees the pixels with stbi_image_free on every return path.
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load(path.c_str(), &w, &h, &channels, 4),
                                                     stbi_image_free);
    if (!pixels) {
        error = "cannot decode " + path + ": " + stbi_failure_reason();
        return false;
    }
    AtlasLevel base;
    base.width = w;
    base.height = h;
    base.texels.resize(size_t(w) * h * 4);
    // Source row 0 is the image's top and goes to row h - 1, so row 0 of the level is the bottom,
    // as the header's texel layout requires.
    for (int row = 0; row < h; ++row) // the PNG starts at the top
        std::copy_n(pixels.get() + size_t(row) * w * 4, size_t(w) * 4,
                    base.texels.begin() + ptrdiff_t(size_t(h - 1 - row) * w * 4));
    out.levels.clear();
    out.levels.push_back(std::move(base));
    // Stops only when both sides reach 1; a 256 x 64 image gives 9 levels, the last three being 4
    // x 1, 2 x 1 and 1 x 1.
    while (out.levels.back().width > 1 || out.levels.back().height > 1)
        out.levels.push_back(halve(out.levels.back()));
    return true;
}

Rgba sampleLevel(const AtlasLevel& level, double u, double v) {
    // Subtracting half a texel puts texel centres on integers, so u = 0.5 lands exactly on texel 0
    // with tx = 0.
    const double fx = u - 0.5, fy = v - 0.5;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const float tx = float(fx - x0), ty = float(fy - y0);
    auto texel = [&](int x, int y) {
        x = std::clamp(x, 0, level.width - 1);
        y = std::clamp(y, 0, level.height - 1);
        const uint8_t* t = &level.texels[(size_t(y) * level.width + x) * 4];
        return Rgba{t[0] / 255.0f, t[1] / 255.0f, t[2] / 255.0f, t[3] / 255.0f};
    };
    return mix(mix(texel(x0, y0), texel(x0 + 1, y0), tx),
               mix(texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), tx), ty);
}

Rgba sampleTexture(const AtlasTexture& texture, double u, double v, double texelsPerPixel,
                   bool mipmaps) {
    // A footprint of one texel or less, or mipmaps off, gives lod <= 0 and samples level 0 alone.
    const double lod = mipmaps ? std::log2(texelsPerPixel) : 0.0;
    if (lod <= 0.0) return sampleLevel(texture.levels[0], u, v);
    const int maxLevel = int(texture.levels.size()) - 1;
    // Both levels clamp to the last one, so past the end of the chain no blend happens;
    // texelsPerPixel 3 gives lod 1.585, blending levels 1 and 2 with weight 0.585 on level 2.
    const int lower = std::min(int(std::floor(lod)), maxLevel);
    const int upper = std::min(lower + 1, maxLevel);
    // ldexp converts level-0 texels into each level's own units, e.g. u = 100 becomes 25 at level
    // 2.
    const double scaleLower = std::ldexp(1.0, -lower), scaleUpper = std::ldexp(1.0, -upper);
    return mix(sampleLevel(texture.levels[size_t(lower)], u * scaleLower, v * scaleLower),
               sampleLevel(texture.levels[size_t(upper)], u * scaleUpper, v * scaleUpper),
               float(lod - std::floor(lod)));
}
