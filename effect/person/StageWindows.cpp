#include "effect/person/StageWindows.h"

#include <algorithm>
#include <cmath>

namespace blazonet::person {

namespace {

constexpr int kSweepRows = 3;
constexpr int kMaxTilesAlong = (kMaxSweepWindows - 1) / kSweepRows; ///< on the long side

/// Tiles of side `side` along `length` overlapping by at least half, at most kMaxTilesAlong.
int tilesAlong(double length, double side) {
    const int count = int(std::ceil((length - side) / (side / 2) - 1e-6)) + 1;
    return std::clamp(count, 1, kMaxTilesAlong);
}

/// Where tile `i` of `count` starts: spread evenly from edge to edge.
double tileStart(double length, double side, int i, int count) {
    return count > 1 ? (length - side) * i / (count - 1) : (length - side) / 2;
}

} // namespace

float usableAspect(float aspect) {
    return std::isfinite(aspect) && aspect > 0 ? aspect : 1.0f;
}

int sweepGridWidth(float aspect) {
    const float cells = std::round(float(kSweepGridLines) * usableAspect(aspect));
    return int(std::clamp(cells, 8.0f, float(kSweepGridMaxWidth)));
}

FrameBox squareWindowAround(const FrameBox& person, float aspect) {
    const float a = usableAspect(aspect);
    // Sides in frame heights: a width of 1 is `a` heights.
    const float side = kCropScale * std::max((person.x1 - person.x0) * a, height(person));
    const float cx = (person.x0 + person.x1) / 2, cy = (person.y0 + person.y1) / 2;
    return {cx - side / (2 * a), cy - side / 2, cx + side / (2 * a), cy + side / 2};
}

int sweepWindows(float aspect, FrameBox (&out)[kMaxSweepWindows]) {
    const double a = usableAspect(aspect);
    // In frame heights; past 5:1 the tiles grow so that the few there are still cover.
    const double side =
        std::max(std::min(a, 1.0) * 2 / (kSweepRows + 1), std::max(a, 1.0) / kMaxTilesAlong);
    const int across = tilesAlong(a, side), down = tilesAlong(1.0, side);
    out[0] = {0, 0, 1, 1};
    int count = 1;
    for (int row = 0; row < down; ++row) { // top row first, as one reads
        const double top = 1.0 - tileStart(1.0, side, row, down);
        for (int column = 0; column < across; ++column) {
            const double left = tileStart(a, side, column, across);
            out[count++] = {float(left / a), float(top - side), float((left + side) / a),
                            float(top)};
        }
    }
    return count;
}

FrameBox letterboxWindow(float frameAspect, float netAspect) {
    const float ratio = usableAspect(frameAspect) / usableAspect(netAspect);
    if (ratio >= 1) return {0.0f, 0.5f - ratio / 2, 1.0f, 0.5f + ratio / 2}; // bars above, below
    return {0.5f - 0.5f / ratio, 0.0f, 0.5f + 0.5f / ratio, 1.0f};
}

} // namespace blazonet::person
