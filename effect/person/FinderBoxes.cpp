/*
 * Scans the finder's centre heatmap for local maxima at or above a threshold, keeps the strongest
 * in the caller's array in score order, and maps each one's regressed box onto the frame through
 * onFrame and clippedToFrame.
 */
#include "effect/person/FinderBoxes.h"

#include <algorithm>

namespace blazonet::person {

namespace {

float at(const float* values, const FinderHeads& h, int x, int y, int channel) {
    // Cells are row-major with stride floats each; channel picks a float within the cell.
    return values[(y * h.width + x) * h.stride + channel];
}

bool isPeak(const FinderHeads& h, int x, int y) {
    const float v = at(h.centre, h, x, y, 0);
    const int r = kFinderPeakWindow / 2;
    for (int yy = std::max(0, y - r); yy <= std::min(h.height - 1, y + r); ++yy)
        for (int xx = std::max(0, x - r); xx <= std::min(h.width - 1, x + r); ++xx)
            if (at(h.centre, h, xx, yy, 0) > v) return false;
    return true;
}

/// The box cell (x, y) regresses, normalised over the net's input with y up.
FrameBox boxOfCell(const FinderHeads& h, int x, int y) {
    const float cy = float(y) + at(h.boxOffset, h, x, y, 0);
    const float cx = float(x) + at(h.boxOffset, h, x, y, 1);
    const float bh = std::max(0.0f, at(h.boxSize, h, x, y, 0));
    const float bw = std::max(0.0f, at(h.boxSize, h, x, y, 1));
    const float w = float(h.width), ht = float(h.height);
    // Rows run top first, so y is flipped: the box's top edge is 1 - (cy - bh / 2) / height.
    return {(cx - bw / 2) / w, 1.0f - (cy + bh / 2) / ht, (cx + bw / 2) / w,
            1.0f - (cy - bh / 2) / ht};
}

} // namespace

int findPeople(const FinderHeads& h, float minCentre, const FrameBox& netWindow, FoundPerson* out,
               int capacity) {
    if (!h.centre || !h.boxSize || !h.boxOffset || h.width <= 0 || h.height <= 0 || h.stride < 2)
        return 0;
    capacity = std::min(capacity, kMaxFinderPeople);
    int count = 0;
    for (int y = 0; y < h.height; ++y)
        for (int x = 0; x < h.width; ++x) {
            const float score = at(h.centre, h, x, y, 0);
            if (!(score >= minCentre) || !isPeak(h, x, y)) continue;
            // Kept strongest first; the first of equal peaks (in reading order) stays first.
            int i = count;
            while (i > 0 && out[i - 1].score < score)
                --i;
            // A score weaker than every kept one while the list is full is skipped; otherwise the
            // list grows by one, or when full its weakest entry falls off in the shift.
            if (i >= capacity) continue;
            count = std::min(count + 1, capacity);
            for (int j = count - 1; j > i; --j)
                out[j] = out[j - 1];
            out[i] = {clippedToFrame(onFrame(boxOfCell(h, x, y), netWindow)), score};
        }
    return count;
}

} // namespace blazonet::person
