#pragma once
// Compares a rendered frame with its stored golden picture, telling a driver's rounding
// from a fault. Drivers differ where the golden has a strong edge: anti-aliased glyph
// edges and faint outlines land a fraction of a pixel apart, which changes such a pixel
// by a fraction of the edge's contrast. So a pixel may differ by the flat tolerance plus
// a share of the contrast of its 3x3 neighbourhood in the golden; in flat areas that
// share is nothing and the flat tolerance alone holds. A moved word, a wrong colour or
// a missing shadow changes pixels by much more than a share of their edges, or changes
// flat ones.
#include "support/EffectHarness.h"

#include <string>

namespace testsupport {

struct GoldenTolerance {
    int flat = 3;               // in 1/255, any channel, anywhere
    float edgeShare = 0.125f;   // of the golden's local contrast: an edge moved 1/8 pixel
    double outlierShare = 5e-4; // of all pixels, allowed beyond their tolerance
};

struct GoldenDifference {
    bool sameSize = false;
    int largest = 0;      // in 1/255, over all channels of all pixels
    long outliers = 0;    // pixels beyond their tolerance
    long edgeExcused = 0; // pixels beyond the flat tolerance, within their edge's share
    long allowedOutliers = 0;

    bool matches() const { return sameSize && outliers <= allowedOutliers; }
};

/// The largest range of any channel over the 3x3 neighbourhood of (x, y), clipped at the
/// picture's border: 0 in a flat area, up to 255 across a hard edge.
int localContrast(const Image& picture, int x, int y);

/// The difference a pixel of `golden` at (x, y) may show: flat + edgeShare x its contrast.
int pixelTolerance(const Image& golden, int x, int y, const GoldenTolerance& tolerance);

/// How `actual` departs from `golden` under `tolerance`.
GoldenDifference compareWithGolden(const Image& golden, const Image& actual,
                                   const GoldenTolerance& tolerance = {});

/// One line for a failure message: the counts and the largest difference.
std::string describe(const GoldenDifference& d);

} // namespace testsupport
