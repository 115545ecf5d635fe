#pragma once
// How well a matte keys the outlined people of a picture: IoU against all the outlines
// together, who is found (at least half of the outline keyed) and how much is keyed where
// nobody is. No GL.
#include "stage/StageCases.h"

#include <cstdint>
#include <vector>

namespace stage {

/// One byte per pixel, row 0 at the top; 1 inside.
struct Mask {
    int w = 0, h = 0;
    std::vector<uint8_t> v;
    uint8_t at(int x, int y) const { return v[size_t(y) * size_t(w) + size_t(x)]; }
};

/// Pixels whose centre (x + 0.5, y + 0.5) lies inside the polygon (even-odd rule).
Mask rasterise(const Polygon& outline, int w, int h);

/// Pixels where the matte (row 0 at the top, w × h values 0 to 1) is at least `threshold`.
Mask keyedPixels(const std::vector<float>& matte, int w, int h, double threshold = 0.5);

/// A person counts as found when at least this share of the outline is keyed.
constexpr double kFoundShare = 0.5;

struct KeyScore {
    std::vector<double> covered; ///< per person: share of the outline keyed
    int found = 0;               ///< people with covered >= kFoundShare
    double iou = 0;              ///< keyed pixels against the union of the outlines
    double outside = 0;          ///< keyed pixels outside every outline, share of the frame
};

/// Scores the keyed pixels against the outlines (all masks of one size).
KeyScore scoreKey(const Mask& keyed, const std::vector<Mask>& people);

} // namespace stage
