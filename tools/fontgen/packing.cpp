/*
 * Skyline packing: boxes are taken tallest first, widest next, and each goes at the x where the
 * highest column it spans is lowest, leftmost on a tie. The columns under it are then raised to
 * its top, so space left below a placed box is never reused.
 */
#include "packing.h"

#include <algorithm>
#include <numeric>

std::vector<BoxPlacement> packBoxes(const std::vector<BoxSize>& boxes, int atlasWidth,
                                    int& atlasHeight) {
    std::vector<size_t> order(boxes.size());
    std::iota(order.begin(), order.end(), 0);
    // Tallest first keeps rows tight; the index breaks ties so the result is reproducible.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        // stable_sort keeps index order among boxes of equal height and width, so equal inputs
        // give equal layouts.
        if (boxes[a].height != boxes[b].height) return boxes[a].height > boxes[b].height;
        return boxes[a].width > boxes[b].width;
    });
    std::vector<BoxPlacement> placed(boxes.size());
    // Skyline: the height already used above each column.
    std::vector<int> skyline(atlasWidth, 0);
    atlasHeight = 0;
    for (size_t index : order) {
        const BoxSize& box = boxes[index];
        if (box.width <= 0 || box.height <= 0) continue;
        int bestX = 0, bestY = 1 << 30;
        // Every x where the box fits is scanned, costing width × box width per box.
        for (int x = 0; x + box.width <= atlasWidth; ++x) {
            int y = *std::max_element(skyline.begin() + x, skyline.begin() + x + box.width);
            // Strict comparison keeps the leftmost x among equally low positions.
            if (y < bestY) {
                bestY = y;
                bestX = x;
            }
        }
        std::fill(skyline.begin() + bestX, skyline.begin() + bestX + box.width, bestY + box.height);
        placed[index] = {bestX, bestY};
        atlasHeight = std::max(atlasHeight, bestY + box.height);
    }
    return placed;
}
