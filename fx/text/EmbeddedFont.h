#pragma once
// Fonts compiled into the library: an MSDF atlas PNG plus glyph and kerning tables.
#include <cstdint>

namespace fx {

/// One glyph: advance and box in em (y up, relative to the pen on the baseline),
/// and the same box in whole atlas pixels counted from the atlas's left and bottom edges.
struct EmbeddedGlyph {
    uint32_t codepoint;
    float advance;
    float planeLeft, planeBottom, planeRight, planeTop;
    int32_t atlasLeft, atlasBottom, atlasRight, atlasTop;
};

/// Em units added between `first` and a directly following `second`.
struct KerningPair {
    uint32_t first;
    uint32_t second;
    float adjustment;
};

/// Constant record of one font; lives as long as the library.
struct EmbeddedFont {
    const char* name;         // identifier, e.g. "MontserratBlackItalic"
    const unsigned char* png; // complete PNG file of the atlas
    uint64_t pngSize;
    int32_t atlasWidth;
    int32_t atlasHeight;
    float distanceRange; // atlas pixels
    const EmbeddedGlyph* glyphs;
    int32_t glyphCount;
    const KerningPair* kerning; // sorted by (first, second) as signed 32-bit
    int32_t kerningCount;
    float ascender;
    float descender;
    float lineHeight;
    float capHeight;
};

/// Number of catalogue rows (8).
int32_t fontCount();
/// Display name of row `index`; out-of-range indices give row 0's name.
const char* fontName(int32_t index);
/// Record of row `index`; out-of-range indices give row 0's record.
const EmbeddedFont& fontData(int32_t index);
/// The record loaded when the chosen font fails ("Anton", row 2).
const EmbeddedFont& fallbackFont();

} // namespace fx
