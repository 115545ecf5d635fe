#pragma once
// A tiny 5x7 bitmap font for labels in contact sheets: upper-case letters
// (lower case is drawn as upper case), digits and common punctuation.
#include "host/render/media/Pixels.h"

#include <string>

namespace render {

constexpr int kGlyphWidth = 5, kGlyphHeight = 7, kGlyphAdvance = 6;

/// Width in pixels of `text` drawn at `scale` pixels per font pixel.
int32_t textWidth(const std::string& text, int scale);

/// Draws `text` with its top-left corner at (x, y) in an opaque colour; clipped to the image.
void drawText(Image& image, const std::string& text, int32_t x, int32_t y, int scale,
              const uint8_t rgba[4]);

} // namespace render
