/*
 * Scales em bounds to pixels and pushes each side out by the border, flooring left and bottom and
 * ceiling right and top so the box never shrinks.
 */
#include "glyph_box.h"

#include <cmath>

PixelBox glyphPixelBox(const Bounds& outline, double pixelsPerEm, double border) {
    int left = static_cast<int>(std::floor(outline.left * pixelsPerEm - border));
    int bottom = static_cast<int>(std::floor(outline.bottom * pixelsPerEm - border));
    int right = static_cast<int>(std::ceil(outline.right * pixelsPerEm + border));
    int top = static_cast<int>(std::ceil(outline.top * pixelsPerEm + border));
    return {left, bottom, right - left, top - bottom};
}
