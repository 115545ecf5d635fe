/*
 * Lays out equal-sized renders in a near-square grid and composites them onto one opaque image. A
 * title band sits on top and a text label goes under each cell. sheetLayout derives every size
 * from the cell count and the cell height. composeContactSheet fills the ground, draws the title,
 * then places each cell and its label in grid order. placeCell blends each pixel, premultiplied or
 * straight, over the ground colour.
 */
#include "host/render/sink/ContactSheet.h"

#include "host/render/sink/BitmapFont.h"

#include <algorithm>
#include <cmath>

namespace render {
namespace {

const uint8_t kGround[4] = {24, 24, 26, 255};
const uint8_t kLabel[4] = {235, 235, 235, 255};

// Cell pixels over the ground; premultiplied colour makes this source + ground * (1 - alpha).
void placeCell(Image& sheet, const Image& cell, int32_t left, int32_t top) {
    for (int32_t y = 0; y < cell.height; ++y)
        for (int32_t x = 0; x < cell.width; ++x) {
            const uint8_t* s = &cell.rgba[(size_t(y) * size_t(cell.width) + size_t(x)) * 4];
            uint8_t* d =
                &sheet.rgba[(size_t(top + y) * size_t(sheet.width) + size_t(left + x)) * 4];
            // Worked example for a premultiplied pixel with colour 100 and alpha 128 over ground
            // 24: keep = 127, v = 100*255 + 24*127 = 28548, and (28548 + 127) / 255 = 112.
            // Straight alpha multiplies the colour by alpha first, in place of 255.
            const unsigned keep = 255u - s[3];
            for (int c = 0; c < 3; ++c) {
                const unsigned v =
                    (cell.premultiplied ? s[c] * 255u : s[c] * unsigned(s[3])) + kGround[c] * keep;
                d[c] = uint8_t((v + 127) / 255);
            }
            d[3] = 255;
        }
}

} // namespace

SheetLayout sheetLayout(size_t count, int32_t cellWidth, int32_t cellHeight) {
    SheetLayout l;
    // Columns = ceil(sqrt(count)), and rows are just enough to hold count. 5 cells give 3 columns
    // and 2 rows; 0 cells still give a 1x1 grid.
    l.columns = std::max(1, int(std::ceil(std::sqrt(double(count)))));
    l.rows = std::max(1, int((count + size_t(l.columns) - 1) / size_t(l.columns)));
    // The text scale grows by one for each 120 pixels of cell height, never below 2. A 1080-high
    // cell gives scale 9, margin 36 and label height 7*9 + 72 = 135.
    l.textScale = std::max(2, cellHeight / 120);
    l.margin = 4 * l.textScale;
    l.labelHeight = kGlyphHeight * l.textScale + 2 * l.margin;
    l.titleHeight = l.labelHeight;
    l.width = l.columns * cellWidth + (l.columns + 1) * l.margin;
    l.height = l.titleHeight + l.rows * (cellHeight + l.labelHeight) + l.margin;
    return l;
}

Image composeContactSheet(const std::string& title, const std::vector<SheetCell>& cells) {
    Image sheet;
    if (cells.empty()) return sheet;
    // The grid is sized from the first cell. A cell of any other size is not placed, and only its
    // label is drawn.
    const int32_t cw = cells[0].image.width, ch = cells[0].image.height;
    const SheetLayout l = sheetLayout(cells.size(), cw, ch);
    sheet.width = l.width;
    sheet.height = l.height;
    sheet.rgba.resize(size_t(l.width) * size_t(l.height) * 4);
    for (size_t i = 0; i < sheet.rgba.size(); i += 4)
        std::copy(kGround, kGround + 4, &sheet.rgba[i]);
    drawText(sheet, title, l.margin, l.margin, l.textScale, kLabel);
    for (size_t i = 0; i < cells.size(); ++i) {
        // Index i fills a row left to right before moving to the next row.
        const int col = int(i) % l.columns, row = int(i) / l.columns;
        const int32_t left = l.margin + col * (cw + l.margin);
        const int32_t top = l.titleHeight + row * (ch + l.labelHeight);
        if (cells[i].image.width == cw && cells[i].image.height == ch)
            placeCell(sheet, cells[i].image, left, top);
        drawText(sheet, cells[i].label, left, top + ch + l.margin, l.textScale, kLabel);
    }
    return sheet;
}

} // namespace render
