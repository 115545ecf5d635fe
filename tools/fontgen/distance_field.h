#pragma once
// Samples a coloured shape into a four-channel distance field: per colour channel the
// pseudo-distance to the nearest edge of that channel, and the true distance in alpha.
#include "shape.h"

#include <vector>

/// A rectangle of the pixel grid: pixel (i, j) has its centre at
/// ((left + i + 0.5) / pixelsPerEm, (bottom + j + 0.5) / pixelsPerEm) in em.
struct PixelBox {
    int left = 0;
    int bottom = 0;
    int width = 0;
    int height = 0;
};

/// Four signed distances per pixel in pixels, positive inside, rows bottom-up:
/// value(i, j, c) for c = 0 red, 1 green, 2 blue, 3 true distance.
struct DistanceField {
    PixelBox box;
    std::vector<float> values;

    float& at(int i, int j, int c) { return values[4 * (j * box.width + i) + c]; }
    float at(int i, int j, int c) const { return values[4 * (j * box.width + i) + c]; }
    /// Centre of pixel (i, j) in em.
    Vec2 center(int i, int j, double pixelsPerEm) const {
        return {(box.left + i + 0.5) / pixelsPerEm, (box.bottom + j + 0.5) / pixelsPerEm};
    }
};

/// Distances of `shape` (edges coloured, filled side on the right of each edge) over `box`.
/// The true distance takes its sign from the non-zero winding of `filled` (the outline as
/// drawn, which may overlap itself); distances beyond `limit` pixels are only known to be
/// at least that far.
DistanceField generateDistanceField(const Shape& shape, const Shape& filled, const PixelBox& box,
                                    double pixelsPerEm, double limit);

/// Median of three values.
inline float median3(float a, float b, float c) {
    return a < b ? (b < c ? b : (a < c ? c : a)) : (a < c ? a : (b < c ? c : b));
}
