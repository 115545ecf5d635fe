#pragma once
// One image of many renders side by side, each labelled underneath, on an
// opaque dark ground so every look shows at a glance.
#include "host/render/media/Pixels.h"

#include <string>
#include <vector>

namespace render {

struct SheetCell {
    Image image; // premultiplied, all cells the same size
    std::string label;
};

struct SheetLayout {
    int columns = 1, rows = 1;
    int margin = 0, labelHeight = 0, titleHeight = 0, textScale = 1;
    int32_t width = 0, height = 0;
};

/// Grid for `count` cells of cellWidth x cellHeight: about square, rows filled first.
SheetLayout sheetLayout(size_t count, int32_t cellWidth, int32_t cellHeight);

/// The sheet with `title` above the grid; straight alpha, fully opaque.
Image composeContactSheet(const std::string& title, const std::vector<SheetCell>& cells);

} // namespace render
