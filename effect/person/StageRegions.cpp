/*
 * Finds 4-connected regions of keyed cells in small read-back grids, using preallocated
 * `RegionScratch` so nothing is allocated. `fillRegion` flood-fills one region with an explicit
 * stack and returns its inclusive cell bounds. `gridRegions` scans every cell, fills each
 * unlabelled keyed one, drops regions too short, and keeps the rest sorted by area. The other
 * helpers inspect a single answer: the keyed cell nearest the centre, the region holding it, and
 * which grid edges that region touches.
 */
#include "effect/person/StageRegions.h"

#include <algorithm>
#include <cmath>

namespace blazonet::person {

namespace {

/// Labels the keyed cells 4-connected to `start` with `label`; returns their bounds.
CellBox fillRegion(const MatteGrid& g, int start, int label, RegionScratch& s) {
    // The bounds start inverted so the first cell sets them.
    CellBox box{g.width, g.height, -1, -1};
    int top = 0;
    // Each cell is labelled when pushed, so it is pushed at most once and the stack never holds
    // more than the grid's cells.
    s.stack[top++] = start;
    s.labels[start] = label;
    while (top > 0) {
        const int i = s.stack[--top];
        const int x = i % g.width, y = i / g.width;
        box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
        const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
        for (int k = 0; k < 4; ++k) {
            if (nx[k] < 0 || ny[k] < 0 || nx[k] >= g.width || ny[k] >= g.height) continue;
            const int j = ny[k] * g.width + nx[k];
            if (g.values[j] >= kKeyedValue && s.labels[j] == 0) {
                s.labels[j] = label;
                s.stack[top++] = j;
            }
        }
    }
    return box;
}

int cellArea(const CellBox& c) {
    // Bounds are inclusive: x0 2 and x1 4 span 3 cells.
    return (c.x1 + 1 - c.x0) * (c.y1 + 1 - c.y0);
}

} // namespace

bool usableGrid(const MatteGrid& g) {
    // The cap is the size of the scratch arrays.
    return g.values && g.width > 0 && g.height > 0 &&
           g.width * g.height <= kSweepGridLines * kSweepGridMaxWidth;
}

FrameBox normalised(const CellBox& c, const MatteGrid& g) {
    return {float(c.x0) / float(g.width), float(c.y0) / float(g.height),
            float(c.x1 + 1) / float(g.width), float(c.y1 + 1) / float(g.height)};
}

int sidesReached(const CellBox& c, const MatteGrid& g) {
    // The result counts the grid edges the region touches, from 0 to 4.
    return int(c.x0 == 0) + int(c.y0 == 0) + int(c.x1 == g.width - 1) + int(c.y1 == g.height - 1);
}

int keyedCellNearCentre(const MatteGrid& g, float maxDistance) {
    int nearest = -1;
    // Squared distances between cell centres and the grid centre are compared, measured per axis
    // in normalised units. Ties keep the later cell, and -1 means no keyed cell lies within
    // `maxDistance`.
    float best = maxDistance * maxDistance;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            if (g.values[y * g.width + x] < kKeyedValue) continue;
            const float dx = (float(x) + 0.5f) / float(g.width) - 0.5f;
            const float dy = (float(y) + 0.5f) / float(g.height) - 0.5f;
            if (dx * dx + dy * dy <= best) {
                best = dx * dx + dy * dy;
                nearest = y * g.width + x;
            }
        }
    return nearest;
}

CellBox regionHolding(const MatteGrid& g, int cell, RegionScratch& s) {
    // The start cell is labelled whether it is keyed or not.
    std::fill_n(s.labels, g.width * g.height, 0);
    return fillRegion(g, cell, 1, s);
}

int gridRegions(const MatteGrid& grid, float minHeight, FrameBox* out, int capacity,
                RegionScratch& scratch) {
    if (!usableGrid(grid) || capacity <= 0) return 0;
    const int cells = grid.width * grid.height;
    // Only the grid's own cells are cleared, not the whole scratch.
    std::fill_n(scratch.labels, cells, 0);
    int count = 0, label = 0;
    for (int start = 0; start < cells; ++start) {
        if (grid.values[start] < kKeyedValue || scratch.labels[start] != 0) continue;
        const CellBox region = fillRegion(grid, start, ++label, scratch);
        // A region must span at least `minHeight` of the grid's rows: 1/12 of 72 rows needs 6
        // rows. The epsilon absorbs float rounding.
        if (float(region.y1 + 1 - region.y0) < minHeight * float(grid.height) - 1e-3f) continue;
        // Kept largest first: after every region at least as large, found earlier.
        const int size = cellArea(region);
        int at = count;
        while (at > 0) {
            const FrameBox& b = out[at - 1];
            // Kept boxes' areas are recovered by rounding their normalised sides back to cells.
            const int before = int(std::lround((b.x1 - b.x0) * float(grid.width))) *
                               int(std::lround(height(b) * float(grid.height)));
            // The loop stops at the first region at least as large, so equal areas stay in
            // discovery order.
            if (before >= size) break;
            --at;
        }
        // A region smaller than every one of `capacity` kept regions is dropped.
        if (at >= capacity) continue;
        // When the list is full, the shift pushes the smallest off the end.
        count = std::min(count + 1, capacity);
        for (int i = count - 1; i > at; --i)
            out[i] = out[i - 1];
        out[at] = normalised(region, grid);
    }
    return count;
}

} // namespace blazonet::person
