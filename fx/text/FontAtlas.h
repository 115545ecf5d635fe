#pragma once
// The run-time form of one embedded font: the atlas texture, the metrics, views of
// the record's glyph and kerning tables, and the glyph drawn for missing characters.
#include <cstdint>
#include <string_view>
#include <vector>

#include "fx/text/EmbeddedFont.h"

namespace fx {

/// One drawn character: its box in em (y up) and the box's atlas texture coordinates.
struct GlyphQuad {
    float left, bottom, right, top;
    float texLeft, texBottom, texRight, texTop;
    int32_t index;      // position in the text plus the caller's index base
    uint32_t codepoint; // the character's own code point, also when a substitute is drawn
};

struct FontAtlas {
    uint32_t texture = 0; // 0 = nothing loaded
    int32_t width = 0;    // of the decoded image
    int32_t height = 0;
    float distanceRange = 8.0f; // atlas pixels
    float ascender = 0.8f;
    float descender = -0.2f;
    float capHeight = 0.7f;
    float lineHeight = 1.2f;
    const EmbeddedGlyph* glyphs = nullptr; // view into the record
    int32_t glyphCount = 0;
    const KerningPair* kerningPairs = nullptr; // view into the record
    int32_t kerningCount = 0;
    const EmbeddedGlyph* fallbackGlyph = nullptr; // "?", drawn for missing characters

    /// Replaces the texture with the record's atlas (decoded once per process); on
    /// failure `texture` is 0 and the other fields keep their values.
    bool load(const EmbeddedFont& font);
    /// Deletes the texture; metrics and tables stay.
    void release();
    /// Takes the record's metrics and table views, and finds the fallback glyph.
    void adoptTables(const EmbeddedFont& font);

    /// Glyph of code point `c`, or null.
    const EmbeddedGlyph* findGlyph(uint32_t c) const;
    /// Adjustment in em between `first` and a directly following `second`; 0 when none.
    float kerning(uint32_t first, uint32_t second) const;
    /// Appends one quad per drawn character; returns the advance width in em.
    float layout(std::u32string_view text, std::vector<GlyphQuad>& out, float spacing,
                 float originX, float originY, int32_t indexBase) const;
    /// Union of the glyph outlines' boxes in em, y up, laid out at origin (0, 0); false,
    /// with the outputs untouched, when nothing is drawn.
    bool inkBounds(std::u32string_view text, float spacing, float& minX, float& minY, float& maxX,
                   float& maxY) const;
};

/// The "?" glyph of a table: entry 31 when it is "?", else the first "?" entry, or null.
const EmbeddedGlyph* findFallbackGlyph(const EmbeddedGlyph* glyphs, int32_t glyphCount);

} // namespace fx
