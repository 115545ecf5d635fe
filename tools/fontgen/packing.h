#pragma once
// Places glyph boxes without overlap in an atlas of fixed width and growing height.
#include <vector>

/// Size of one box to place, in pixels.
struct BoxSize {
    int width = 0;
    int height = 0;
};

/// Where a box was placed: its bottom-left corner, y from the atlas's bottom edge.
struct BoxPlacement {
    int x = 0;
    int y = 0;
};

/// Packs `boxes` (none wider than `atlasWidth`) in rows from the bottom up, tallest first;
/// returns one placement per box in input order and sets `atlasHeight` to the height used.
/// Boxes of zero area are placed at (0, 0). Deterministic for equal inputs.
std::vector<BoxPlacement> packBoxes(const std::vector<BoxSize>& boxes, int atlasWidth,
                                    int& atlasHeight);
