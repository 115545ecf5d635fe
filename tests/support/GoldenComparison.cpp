/*
 * Measures how a rendered frame departs from its golden picture. Each pixel's largest channel
 * difference is checked first against the flat tolerance, then against a tolerance widened by the
 * golden's local contrast, and pixels beyond both are counted against an allowance proportional to
 * the frame's area. compareWithGolden reaches localContrast through pixelTolerance, and describe
 * turns the resulting counts into one failure line.
 */
#include "support/GoldenComparison.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace testsupport {

int localContrast(const Image& picture, int x, int y) {
    int contrast = 0;
    // All four channels count, alpha included; the neighbourhood shrinks to 2x2 at a corner and
    // 2x3 along a border.
    for (size_t c = 0; c < 4; ++c) {
        int lo = 255, hi = 0;
        for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, picture.height - 1); ++ny)
            for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, picture.width - 1); ++nx) {
                const int v = picture.at(nx, ny)[c];
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        contrast = std::max(contrast, hi - lo);
    }
    return contrast;
}

int pixelTolerance(const Image& golden, int x, int y, const GoldenTolerance& tolerance) {
    // With the defaults, a hard edge of contrast 255 gives 0.125 x 255 = 31.875, floored to 31, so
    // that pixel may differ by 3 + 31 = 34.
    const float share = tolerance.edgeShare * float(localContrast(golden, x, y));
    return tolerance.flat + int(std::floor(share));
}

GoldenDifference compareWithGolden(const Image& golden, const Image& actual,
                                   const GoldenTolerance& tolerance) {
    GoldenDifference d;
    d.sameSize = golden.width == actual.width && golden.height == actual.height &&
                 golden.rgba.size() == actual.rgba.size();
    // Set before the size check so the failure line can show it either way; 5e-4 of a 640 x 480
    // frame is 153.6, truncated to 153.
    d.allowedOutliers = long(tolerance.outlierShare * double(actual.width) * double(actual.height));
    if (!d.sameSize) return d;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x) {
            const Rgba8 e = golden.at(x, y), a = actual.at(x, y);
            int pixelLargest = 0;
            for (size_t c = 0; c < 4; ++c)
                pixelLargest = std::max(pixelLargest, std::abs(int(e[c]) - int(a[c])));
            d.largest = std::max(d.largest, pixelLargest);
            // The neighbourhood scan runs only for pixels past the flat tolerance, and it reads
            // the golden's edges, not the actual frame's.
            if (pixelLargest <= tolerance.flat) continue;
            if (pixelLargest <= pixelTolerance(golden, x, y, tolerance))
                ++d.edgeExcused;
            else
                ++d.outliers;
        }
    return d;
}

std::string describe(const GoldenDifference& d) {
    if (!d.sameSize) return "the pictures differ in size";
    return std::to_string(d.outliers) + " pixels beyond their tolerance (" +
           std::to_string(d.allowedOutliers) + " allowed), " + std::to_string(d.edgeExcused) +
           " more within the allowance at edges, largest difference " + std::to_string(d.largest) +
           "/255";
}

} // namespace testsupport
