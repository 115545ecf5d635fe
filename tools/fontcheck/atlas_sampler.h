#pragma once
// The atlas as the word shader's texture sees it: RGBA8, rows from the bottom, a box-filtered
// mipmap chain, CLAMP_TO_EDGE, LINEAR_MIPMAP_LINEAR minification and LINEAR magnification.
#include <cstdint>
#include <string>
#include <vector>

struct Rgba {
    float r, g, b, a;
};

struct AtlasLevel {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> texels; // RGBA, row 0 at the bottom
};

struct AtlasTexture {
    std::vector<AtlasLevel> levels; // level 0 is the image itself
};

/// Decodes the PNG at `path` and builds the mipmap chain; false with `error` set on failure.
bool loadAtlasTexture(const std::string& path, AtlasTexture& out, std::string& error);

/// Bilinear sample of one level at (u, v) in that level's texel units from the bottom left.
Rgba sampleLevel(const AtlasLevel& level, double u, double v);

/// What the texture unit returns at (u, v) in level-0 texels when one screen pixel spans
/// `texelsPerPixel` level-0 texels; `mipmaps` false samples level 0 only.
Rgba sampleTexture(const AtlasTexture& texture, double u, double v, double texelsPerPixel,
                   bool mipmaps);
