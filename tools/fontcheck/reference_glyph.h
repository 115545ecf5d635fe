#pragma once
// FreeType's own anti-aliased rendering of a glyph (no hinting), plus its outline as line
// segments, both in screen pixels with y up and the pen at the given sub-pixel origin.
#include <cstdint>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

struct Segment {
    double x0, y0, x1, y1;
};

struct ReferenceGlyph {
    int left = 0;   // screen x of the bitmap's first column
    int bottom = 0; // screen y of the bitmap's last row
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage; // row 0 at the bottom
    std::vector<Segment> outline;

    /// Coverage in [0, 1] of the pixel whose lower left corner is (x, y).
    double coverageAt(int x, int y) const;
    /// Distance from (x, y) to the nearest point of the outline, in pixels.
    double distanceToOutline(double x, double y) const;
};

/// Renders `codepoint` at `pixelsPerEm` with the pen at (originX, originY), both multiples of
/// 1/64 pixel; false with `error` set when the font lacks the glyph or FreeType fails.
bool renderReference(FT_Face face, uint32_t codepoint, int pixelsPerEm, double originX,
                     double originY, ReferenceGlyph& out, std::string& error);
