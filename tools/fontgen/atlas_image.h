#pragma once
// The atlas as 8-bit RGBA pixels and its PNG file.
#include "distance_field.h"

#include <cstdint>
#include <string>
#include <vector>

/// RGBA pixels, rows stored bottom-up (row 0 is the bottom edge); all zero at first.
struct AtlasImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    AtlasImage(int w, int h) : width(w), height(h), rgba(4 * static_cast<size_t>(w) * h, 0) {}
    uint8_t* pixel(int x, int y) { return &rgba[4 * (static_cast<size_t>(y) * width + x)]; }
    const uint8_t* pixel(int x, int y) const {
        return &rgba[4 * (static_cast<size_t>(y) * width + x)];
    }
};

/// Byte for a signed distance of `distance` pixels: 0.5 on the outline, saturating at
/// half of `range` inside (255) and outside (0).
uint8_t encodeDistance(double distance, double range);

/// Copies `field` into `image` with its bottom-left pixel at (x, y).
void blitField(AtlasImage& image, const DistanceField& field, int x, int y, double range);

/// Writes `image` as a PNG with the top row first; false with `error` set on failure.
bool writePng(const AtlasImage& image, const std::string& path, std::string& error);
