/*
 * Turns an embedded font record into a GL texture plus borrowed views of its glyph and kerning
 * tables, and answers glyph and kerning lookups against those views. load releases the old
 * texture, gets pixels through the shared image cache, uploads them, and only then calls
 * adoptTables, so a failed load leaves texture 0 with the previous tables and metrics. Only
 * pointers into the record's arrays are kept, so the record must stay alive while the atlas is
 * used.
 */
#include "fx/text/FontAtlas.h"

#include "fx/gl/Gl.h"
#include "fx/gl/GlTexture.h"
#include "fx/text/AtlasImageCache.h"

namespace fx {

namespace {

constexpr uint32_t kQuestionMark = 63;
// Fast path that expects code points 32..126 at indices 0..94, so '?' (63) would sit at 31;
// callers confirm the stored code point before trusting the slot.
constexpr int32_t kQuestionMarkIndex = kQuestionMark - 32; // its slot in the ASCII run

// Signed 32-bit ordering of the kerning table: -1, 0 or 1 for entry against (first, second).
int compareKey(const KerningPair& entry, uint32_t first, uint32_t second) {
    // Compared as signed to match the table's sort order, so a code point above INT32_MAX sorts
    // before all others.
    const int32_t ef = static_cast<int32_t>(entry.first);
    const int32_t af = static_cast<int32_t>(first);
    if (ef != af) return ef < af ? -1 : 1;
    const int32_t es = static_cast<int32_t>(entry.second);
    const int32_t as = static_cast<int32_t>(second);
    if (es != as) return es < as ? -1 : 1;
    return 0;
}

} // namespace

const EmbeddedGlyph* findFallbackGlyph(const EmbeddedGlyph* glyphs, int32_t glyphCount) {
    if (!glyphs) return nullptr;
    // Tries slot 31 first, then falls back to a scan of the whole table for the first '?'.
    if (glyphCount > kQuestionMarkIndex && glyphs[kQuestionMarkIndex].codepoint == kQuestionMark) {
        return &glyphs[kQuestionMarkIndex];
    }
    for (int32_t i = 0; i < glyphCount; ++i) {
        if (glyphs[i].codepoint == kQuestionMark) return &glyphs[i];
    }
    return nullptr;
}

bool FontAtlas::load(const EmbeddedFont& font) {
    release();
    AtlasImage image;
    if (!acquireAtlasImage(font.png, font.pngSize, image)) return false;

    GlTexture created;
    if (!created.create(image.width, image.height, GL_RGBA8, GL_LINEAR, GL_CLAMP_TO_EDGE,
                        image.pixels->data(), GL_RGBA, GL_UNSIGNED_BYTE, true)) {
        created.release();
        return false;
    }
    // The atlas takes the texture name; release() later deletes it with glDeleteTextures.
    texture = created.id;
    width = image.width;
    height = image.height;
    adoptTables(font);
    return true;
}

void FontAtlas::release() {
    if (texture != 0) {
        GLuint name = texture;
        glDeleteTextures(1, &name);
    }
    texture = 0;
}

void FontAtlas::adoptTables(const EmbeddedFont& font) {
    distanceRange = font.distanceRange;
    ascender = font.ascender;
    descender = font.descender;
    capHeight = font.capHeight;
    lineHeight = font.lineHeight;
    glyphs = font.glyphs;
    glyphCount = font.glyphCount;
    kerningPairs = font.kerning;
    kerningCount = font.kerningCount;
    fallbackGlyph = findFallbackGlyph(glyphs, glyphCount);
}

const EmbeddedGlyph* FontAtlas::findGlyph(uint32_t c) const {
    if (!glyphs) return nullptr;
    // For printable ASCII, index c - 32 is tried and confirmed by its code point, e.g. 'A' (65) at
    // 33; any miss falls through to a linear scan.
    if (c >= 32 && c <= 126 && static_cast<int32_t>(c - 32) < glyphCount &&
        glyphs[c - 32].codepoint == c) {
        return &glyphs[c - 32];
    }
    for (int32_t i = 0; i < glyphCount; ++i) {
        if (glyphs[i].codepoint == c) return &glyphs[i];
    }
    return nullptr;
}

float FontAtlas::kerning(uint32_t first, uint32_t second) const {
    if (!kerningPairs) return 0.0f;
    int32_t lo = 0;
    int32_t hi = kerningCount - 1;
    // Binary search over the sorted table. With kerningCount 0, hi is -1, the loop never runs and
    // 0 is returned.
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int order = compareKey(kerningPairs[mid], first, second);
        if (order == 0) return kerningPairs[mid].adjustment;
        // A positive order means the entry sorts after the key, so the search continues in the
        // lower half.
        if (order > 0) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    return 0.0f;
}

} // namespace fx
