// The embedded font catalogue and the invariants that text layout relies on in every record.
#include "fx/text/EmbeddedFont.h"

#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <memory>
#include <set>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A row of fonts/fonts.txt, the one font list: identifier, display name, the symbols the
// font adds after the common set.
struct Row {
    // Only fields 0, 1 and 6 of a list row are kept; the others are not read here.
    std::string identifier, displayName;
    std::vector<uint32_t> symbols;
};

// "2190-2193 25A0": hexadecimal code points and FIRST-LAST runs.
std::vector<uint32_t> symbolsOf(const std::string& text) {
    // For example, "2190-2193 25A0" gives five code points: 0x2190, 0x2191, 0x2192, 0x2193 and
    // 0x25A0.
    std::vector<uint32_t> symbols;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        const size_t dash = word.find('-');
        const uint32_t first = uint32_t(std::stoul(word.substr(0, dash), nullptr, 16));
        // A word with no dash is a single code point; with a dash, the run includes both ends.
        const uint32_t last = dash == std::string::npos
                                  ? first
                                  : uint32_t(std::stoul(word.substr(dash + 1), nullptr, 16));
        for (uint32_t c = first; c <= last; ++c)
            symbols.push_back(c);
    }
    return symbols;
}

const std::vector<Row>& listedFonts() {
    // The list is read and parsed once, on first use, and shared by every test after that.
    static const std::vector<Row> rows = [] {
        std::vector<Row> out;
        std::ifstream list(BLAZONET_SOURCE_DIR "/fonts/fonts.txt");
        std::string line;
        while (std::getline(list, line)) {
            // Blank lines and lines starting with '#' are skipped.
            if (line.empty() || line[0] == '#') continue;
            std::vector<std::string> fields;
            size_t start = 0;
            // The line is split at each '|'; the text after the last bar becomes the final field.
            for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
                fields.push_back(line.substr(start, bar - start));
            fields.push_back(line.substr(start));
            // Only rows with exactly seven fields count, so a malformed row is dropped instead of
            // shifting the order.
            if (fields.size() == 7) out.push_back({fields[0], fields[1], symbolsOf(fields[6])});
        }
        return out;
    }();
    return rows;
}

// Glyph plane boxes are in ems and atlas boxes are in texels; at 64 texels per em, a glyph 0.5 em
// wide needs a box 32 texels wide.
constexpr int kPixelsPerEm = 64;

TEST(FontCatalog, RowsInTheListsOrder) {
    const std::vector<Row>& rows = listedFonts();
    // The catalogue must have one record per list row, in the same order.
    ASSERT_EQ(fx::fontCount(), int32_t(rows.size()));
    for (int32_t i = 0; i < fx::fontCount(); ++i) {
        EXPECT_EQ(fx::fontName(i), rows[i].displayName) << "row " << i;
        EXPECT_EQ(fx::fontData(i).name, rows[i].identifier) << "row " << i;
    }
}

TEST(FontCatalog, OutOfRangeIndexGivesFirstRow) {
    const int32_t count = fx::fontCount();
    // Negative indices, the count itself and the int32 extremes must all fall back to row 0
    // instead of reading out of range.
    for (int32_t index : {-1, count, count + 1, INT32_MIN, INT32_MAX}) {
        EXPECT_STREQ(fx::fontName(index), "Archivo Black") << "index " << index;
        EXPECT_EQ(&fx::fontData(index), &fx::fontData(0)) << "index " << index;
    }
}

TEST(FontCatalog, FallbackIsTheAntonRecord) {
    EXPECT_EQ(&fx::fallbackFont(), &fx::fontData(2));
    EXPECT_STREQ(fx::fallbackFont().name, "Anton");
}

// Every code point a font's glyph table may hold, in table order: printable ASCII, the rest
// of the common set, then the symbols the font adds.
std::vector<uint32_t> characterSetOrder(const std::vector<uint32_t>& symbols) {
    // The order built here is the order GlyphsFollowCharacterSetOrder requires of each glyph
    // table.
    std::vector<uint32_t> set;
    auto range = [&](uint32_t from, uint32_t to) {
        for (uint32_t c = from; c <= to; ++c)
            set.push_back(c);
    };
    range(0x20, 0x7E);
    for (uint32_t c : {0xA1, 0xA3, 0xA5, 0xA7, 0xA9, 0xAB, 0xAE, 0xB0, 0xB6, 0xB7, 0xBB})
        set.push_back(c);
    range(0xBF, 0xFF);
    for (uint32_t c :
         {0x102, 0x103, 0x110, 0x111, 0x128, 0x129, 0x168, 0x169, 0x1A0, 0x1A1, 0x1AF, 0x1B0})
        set.push_back(c);
    range(0x1EA0, 0x1EF9);
    for (uint32_t c :
         {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC, 0x2122})
        set.push_back(c);
    // Font-specific symbols come last, after the whole common set.
    set.insert(set.end(), symbols.begin(), symbols.end());
    return set;
}

// An all-zero box marks a glyph with nothing to draw, such as the space.
bool emptyBox(const fx::EmbeddedGlyph& g) {
    return g.planeLeft == 0 && g.planeBottom == 0 && g.planeRight == 0 && g.planeTop == 0 &&
           g.atlasLeft == 0 && g.atlasBottom == 0 && g.atlasRight == 0 && g.atlasTop == 0;
}

std::string glyphLabel(const fx::EmbeddedGlyph& g) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", unsigned(g.codepoint));
    return text;
}

struct Image {
    int width = 0, height = 0, channels = 0;
    // Pixels come from stb_image, so stbi_image_free is the deleter that releases them.
    std::unique_ptr<unsigned char, void (*)(void*)> pixels{nullptr, stbi_image_free};
    // RGBA texel at x from the left and y from the bottom edge.
    const unsigned char* texel(int x, int y) const {
        // Image rows are stored top first, so y is flipped: with height 4, y = 0 reads stored row
        // 3.
        return pixels.get() + (size_t(height - 1 - y) * width + x) * 4;
    }
};

bool isZero(const unsigned char* texel) {
    return (texel[0] | texel[1] | texel[2] | texel[3]) == 0;
}

Image decodeAtlas(const fx::EmbeddedFont& font) {
    Image image;
    image.pixels.reset(stbi_load_from_memory(font.png, int(font.pngSize), &image.width,
                                             &image.height, &image.channels, 4));
    return image;
}

class FontRecord : public ::testing::TestWithParam<int32_t> {
  protected:
    // Each instantiation tests the catalogue record at its own index.
    const fx::EmbeddedFont& font = fx::fontData(GetParam());
    std::vector<fx::EmbeddedGlyph> glyphs() const {
        return {font.glyphs, font.glyphs + font.glyphCount};
    }
};

TEST_P(FontRecord, MetricsAndRange) {
    EXPECT_EQ(font.distanceRange, 10.0f);
    EXPECT_GT(font.ascender, 0.0f);
    EXPECT_LT(font.descender, 0.0f);
    EXPECT_GT(font.capHeight, 0.0f);
    EXPECT_LT(font.capHeight, font.ascender);
    EXPECT_NEAR(font.lineHeight, font.ascender - font.descender, 1e-5);
}

TEST_P(FontRecord, AsciiBlockFirst) {
    // Printable ASCII, 32 to 126, is 95 code points, and they must be the table's first 95
    // entries.
    ASSERT_GE(font.glyphCount, 95);
    for (uint32_t c = 32; c <= 126; ++c)
        EXPECT_EQ(font.glyphs[c - 32].codepoint, c);
}

// A font may lack some letters of the set (the generator leaves them out), but what it has
// follows the set's order, once each.
TEST_P(FontRecord, GlyphsFollowCharacterSetOrder) {
    ASSERT_LT(size_t(GetParam()), listedFonts().size());
    const std::vector<uint32_t> order = characterSetOrder(listedFonts()[GetParam()].symbols);
    auto next = order.begin();
    for (const fx::EmbeddedGlyph& g : glyphs()) {
        // The search starts after the previous glyph's match, so a repeated or out-of-order code
        // point runs to the end and fails.
        next = std::find(next, order.end(), g.codepoint);
        ASSERT_NE(next, order.end()) << glyphLabel(g) << " is out of order, repeated or foreign";
        ++next;
    }
}

TEST_P(FontRecord, GlyphBoxes) {
    const fx::EmbeddedGlyph& space = font.glyphs[0];
    EXPECT_TRUE(emptyBox(space));
    EXPECT_GT(space.advance, 0.0f);
    // Glyphs after the space must have boxes that are not empty and have width and height, inside
    // the atlas bounds.
    for (int32_t i = 1; i < font.glyphCount; ++i) { // entry 0 is the space
        const fx::EmbeddedGlyph& g = font.glyphs[i];
        SCOPED_TRACE(glyphLabel(g));
        ASSERT_LT(g.atlasLeft, g.atlasRight);
        ASSERT_LT(g.atlasBottom, g.atlasTop);
        EXPECT_LT(g.planeBottom, g.planeTop);
        EXPECT_GE(g.atlasLeft, 0);
        EXPECT_GE(g.atlasBottom, 0);
        EXPECT_LE(g.atlasRight, font.atlasWidth);
        EXPECT_LE(g.atlasTop, font.atlasHeight);
        // The plane width × 64 must match the atlas box width to within 1e-3 texels.
        EXPECT_NEAR((g.planeRight - g.planeLeft) * kPixelsPerEm, g.atlasRight - g.atlasLeft, 1e-3);
        EXPECT_NEAR((g.planeTop - g.planeBottom) * kPixelsPerEm, g.atlasTop - g.atlasBottom, 1e-3);
    }
}

TEST_P(FontRecord, GlyphBoxesDoNotOverlap) {
    std::vector<fx::EmbeddedGlyph> boxes = glyphs();
    // Empty boxes take no atlas space, so they are left out of the overlap check.
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(), emptyBox), boxes.end());
    for (size_t i = 0; i < boxes.size(); ++i) {
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const fx::EmbeddedGlyph &a = boxes[i], &b = boxes[j];
            // The comparisons are strict, so boxes that only share an edge do not count as
            // overlapping.
            const bool overlap = a.atlasLeft < b.atlasRight && b.atlasLeft < a.atlasRight &&
                                 a.atlasBottom < b.atlasTop && b.atlasBottom < a.atlasTop;
            EXPECT_FALSE(overlap) << glyphLabel(a) << " and " << glyphLabel(b);
        }
    }
}

TEST_P(FontRecord, KerningSortedNonZeroWithinCharacterSet) {
    std::set<uint32_t> codepoints;
    for (const fx::EmbeddedGlyph& g : glyphs())
        codepoints.insert(g.codepoint);
    // A null kerning table is only allowed when there are no pairs.
    ASSERT_TRUE(font.kerningCount == 0 || font.kerning != nullptr);
    for (int32_t i = 0; i < font.kerningCount; ++i) {
        const fx::KerningPair& k = font.kerning[i];
        SCOPED_TRACE("pair " + std::to_string(i));
        EXPECT_NE(k.adjustment, 0.0f);
        EXPECT_LT(std::fabs(k.adjustment), 1.0f);
        EXPECT_TRUE(codepoints.count(k.first) && codepoints.count(k.second));
        if (i == 0) continue;
        const fx::KerningPair& p = font.kerning[i - 1];
        // Pairs must be strictly ascending by first code point, then by second, so a duplicate
        // pair fails.
        const bool ascending = int32_t(p.first) < int32_t(k.first) ||
                               (p.first == k.first && int32_t(p.second) < int32_t(k.second));
        ASSERT_TRUE(ascending) << std::hex << p.first << "," << p.second << " then " << k.first
                               << "," << k.second;
    }
}

TEST_P(FontRecord, AtlasDecodesToRecordSize) {
    const Image atlas = decodeAtlas(font);
    // On a failed decode, stb_image's failure reason is printed.
    ASSERT_NE(atlas.pixels, nullptr) << stbi_failure_reason();
    EXPECT_EQ(atlas.channels, 4);
    EXPECT_EQ(atlas.width, 1024);
    EXPECT_EQ(atlas.width, font.atlasWidth);
    EXPECT_EQ(atlas.height, font.atlasHeight);
}

// Texels outside every box are zero, the outer two texel rings of each box lie more than
// half the distance range from the outline (alpha zero), and each box holds ink.
TEST_P(FontRecord, AtlasContentMatchesGlyphBoxes) {
    const Image atlas = decodeAtlas(font);
    ASSERT_NE(atlas.pixels, nullptr) << stbi_failure_reason();
    ASSERT_EQ(atlas.width, font.atlasWidth);
    ASSERT_EQ(atlas.height, font.atlasHeight);
    // The mask marks every texel that lies in some glyph box, so the stray check can find texels
    // outside them all.
    std::vector<char> covered(size_t(atlas.width) * atlas.height, 0);
    for (const fx::EmbeddedGlyph& g : glyphs()) {
        if (emptyBox(g)) continue;
        SCOPED_TRACE(glyphLabel(g));
        int inked = 0, ringAlpha = 0;
        // The loops are clamped to the image, so a box that runs past the edge cannot index
        // outside the pixels.
        for (int y = std::max(g.atlasBottom, 0); y < std::min(g.atlasTop, atlas.height); ++y) {
            for (int x = std::max(g.atlasLeft, 0); x < std::min(g.atlasRight, atlas.width); ++x) {
                covered[size_t(y) * atlas.width + x] = 1;
                const unsigned char* t = atlas.texel(x, y);
                // The value is the distance in texels to the box's nearest side; 0 and 1 are the
                // outer two rings.
                const int edge = std::min(
                    {x - g.atlasLeft, g.atlasRight - 1 - x, y - g.atlasBottom, g.atlasTop - 1 - y});
                if (edge < 2 && t[3] != 0) ++ringAlpha;
                // An alpha of 128 or more counts as ink inside the outline.
                if (t[3] >= 128) ++inked;
            }
        }
        EXPECT_GT(inked, 0);
        EXPECT_EQ(ringAlpha, 0);
    }
    int stray = 0;
    for (int y = 0; y < atlas.height; ++y)
        for (int x = 0; x < atlas.width; ++x)
            if (!covered[size_t(y) * atlas.width + x] && !isZero(atlas.texel(x, y))) ++stray;
    EXPECT_EQ(stray, 0) << "texels outside every glyph box are not zero";
}

std::string identifierOf(const ::testing::TestParamInfo<int32_t>& row) {
    // Tests are named after each record's identifier instead of its index.
    return fx::fontData(row.param).name;
}

// The range excludes its upper end, so indices run from 0 to fontCount() − 1.
INSTANTIATE_TEST_SUITE_P(Embedded, FontRecord, ::testing::Range(0, fx::fontCount()), identifierOf);

} // namespace
