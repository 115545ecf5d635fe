#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fx/text/FontAtlas.h"
#include "text/TestFont.h"

namespace {

using testtext::TestFont;

constexpr float kAdvance = 0.7f; // every printable glyph of the test table
constexpr float kSpaceAdvance = 0.25f;
constexpr float kKernAV = -0.125f;
constexpr float kKernAQuestion = -0.25f;
constexpr float kKernAHan = -0.0625f;
constexpr char32_t kHan = 0x4E00;

// The ASCII run plus kerning for (A, V), (A, ?) and (A, U+4E00); 1024 x 512 atlas.
class TextLayoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        font.glyphs = testtext::asciiGlyphs();
        // Listed in ascending (first, second) order: '?' is 63 and 'V' 86, both below U+4E00.
        font.kerning = {{'A', '?', kKernAQuestion}, {'A', 'V', kKernAV}, {'A', kHan, kKernAHan}};
        atlas.adoptTables(font.record());
        // No image is decoded here, so the size that texture coordinates divide by is set
        // directly.
        atlas.width = 1024;
        atlas.height = 512;
    }
    // Valid only for code points 32 to 126, and only while the table keeps asciiGlyphs' code order
    // starting at the space.
    const fx::EmbeddedGlyph& glyph(char32_t c) const { return font.glyphs[c - 32]; }

    TestFont font;
    fx::FontAtlas atlas;
    std::vector<fx::GlyphQuad> quads;
};

TEST_F(TextLayoutTest, QuadsFollowThePenWithKerningSpacingAndOrigin) {
    const float spacing = 0.05f;
    const float width = atlas.layout(U"AVA", quads, spacing, 2.0f, -1.0f, 10);
    ASSERT_EQ(quads.size(), 3u);
    // With spacing 0.05 and the (A, V) kern of -0.125, the pens are 2, 2.625 and 3.375; spacing
    // falls in each of the two gaps, not after the last letter.
    const float pens[3] = {2.0f, 2.0f + kAdvance + spacing + kKernAV,
                           2.0f + 2 * (kAdvance + spacing) + kKernAV}; // no (V, A) pair
    const char32_t text[3] = {'A', 'V', 'A'};
    for (int i = 0; i < 3; ++i) {
        const fx::EmbeddedGlyph& g = glyph(text[i]);
        EXPECT_FLOAT_EQ(quads[i].left, pens[i] + g.planeLeft);
        EXPECT_FLOAT_EQ(quads[i].right, pens[i] + g.planeRight);
        // The baseline sits at the origin's y of -1, so the vertical box moves by that alone.
        EXPECT_FLOAT_EQ(quads[i].bottom, -1.0f + g.planeBottom);
        EXPECT_FLOAT_EQ(quads[i].top, -1.0f + g.planeTop);
        // Texture coordinates are atlas pixels over the atlas size, with no vertical flip.
        EXPECT_FLOAT_EQ(quads[i].texLeft, g.atlasLeft / 1024.0f);
        EXPECT_FLOAT_EQ(quads[i].texBottom, g.atlasBottom / 512.0f);
        EXPECT_FLOAT_EQ(quads[i].texRight, g.atlasRight / 1024.0f);
        EXPECT_FLOAT_EQ(quads[i].texTop, g.atlasTop / 512.0f);
        // Indices count up from the first index passed, here 10.
        EXPECT_EQ(quads[i].index, 10 + i);
        EXPECT_EQ(quads[i].codepoint, static_cast<uint32_t>(text[i]));
    }
    // The width leaves out the origin: 2.1 + 0.1 - 0.125 = 2.075.
    EXPECT_FLOAT_EQ(width, 3 * kAdvance + 2 * spacing + kKernAV);
}

TEST_F(TextLayoutTest, MissingCharacterDrawsQuestionMarkButKernsWithItsOwnCodePoint) {
    // U+4E00 has no glyph, so '?' is drawn, yet the kern used is the (A, U+4E00) pair of -0.0625,
    // not (A, ?) of -0.25; width 0.7 - 0.0625 + 0.7 + 0.7 = 2.0375.
    const float width = atlas.layout(U"A\u4E00B", quads, 0.0f, 0.0f, 0.0f, 0);
    ASSERT_EQ(quads.size(), 3u);
    const fx::EmbeddedGlyph& question = glyph('?');
    EXPECT_FLOAT_EQ(quads[1].left, kAdvance + kKernAHan + question.planeLeft);
    EXPECT_FLOAT_EQ(quads[1].texLeft, question.atlasLeft / 1024.0f);
    EXPECT_EQ(quads[1].codepoint, static_cast<uint32_t>(kHan));
    EXPECT_EQ(quads[1].index, 1);
    EXPECT_FLOAT_EQ(width, kAdvance + kKernAHan + question.advance + kAdvance);
}

TEST_F(TextLayoutTest, SpacesAndNoBreakSpacesAdvanceWithoutQuads) {
    // Three spaces with spacing 0.1 take 0.75 plus two gaps of 0.1, 0.95 in all, and emit no quad.
    EXPECT_FLOAT_EQ(atlas.layout(U"   ", quads, 0.1f, 0.0f, 0.0f, 0), 3 * kSpaceAdvance + 0.2f);
    EXPECT_TRUE(quads.empty());

    const float width = atlas.layout(U"A\u00A0B", quads, 0.0f, 0.0f, 0.0f, 0);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_FLOAT_EQ(quads[1].left, kAdvance + kSpaceAdvance + glyph('B').planeLeft);
    // The index is the character's position in the text, so the space still counts and B gets 2.
    EXPECT_EQ(quads[1].index, 2);
    EXPECT_FLOAT_EQ(width, 2 * kAdvance + kSpaceAdvance);
}

TEST_F(TextLayoutTest, SkippedCharacterKeepsTheKerningPairAroundIt) {
    // Keeps code points 32 to 62; A and V then land at slots 31 and 32, away from their direct
    // slots, and with no '?' there is no fallback glyph.
    font.glyphs.resize(31); // up to ">": no "?" to stand in, and no "A" or "V" either
    font.glyphs.push_back(testtext::glyphWithInk('A', kAdvance, 0, 0, 40, 45, 0, 300));
    font.glyphs.push_back(testtext::glyphWithInk('V', kAdvance, 0, 0, 40, 45, 60, 300));
    atlas.adoptTables(font.record());
    ASSERT_EQ(atlas.fallbackGlyph, nullptr);

    // The unknown character is dropped altogether: it adds no advance and no spacing gap, so the
    // single 0.5 gap and the (A, V) kern apply across it, giving 1.4 + 0.5 - 0.125 = 1.775.
    const float width = atlas.layout(U"A\u4E00V", quads, 0.5f, 0.0f, 0.0f, 0);
    ASSERT_EQ(quads.size(), 2u);
    // font.glyphs[32] is the V just appended.
    EXPECT_FLOAT_EQ(quads[1].left, kAdvance + 0.5f + kKernAV + font.glyphs[32].planeLeft);
    EXPECT_EQ(quads[1].index, 2);
    EXPECT_FLOAT_EQ(width, 2 * kAdvance + 0.5f + kKernAV);
}

TEST_F(TextLayoutTest, EmptyTextAndAtlasWithoutTables) {
    EXPECT_EQ(atlas.layout(U"", quads, 0.3f, 1.0f, 1.0f, 0), 0.0f);
    fx::FontAtlas bare;
    EXPECT_EQ(bare.findGlyph('A'), nullptr);
    EXPECT_EQ(bare.kerning('A', 'V'), 0.0f);
    // An atlas without tables skips both letters; -0.0f compares equal to 0.0f, so either signed
    // zero passes.
    EXPECT_EQ(bare.layout(U"AB", quads, 0.0f, 0.0f, 0.0f, 0), -0.0f);
    EXPECT_TRUE(quads.empty());
    // Sentinels summing to 20 show that inkBounds leaves its outputs unchanged when it returns
    // false, both for empty text and for text of spaces only.
    float x0 = 5, y0 = 5, x1 = 5, y1 = 5;
    EXPECT_FALSE(atlas.inkBounds(U"", 0.0f, x0, y0, x1, y1));
    EXPECT_FALSE(atlas.inkBounds(U"  \u00A0", 0.0f, x0, y0, x1, y1));
    EXPECT_EQ(x0 + y0 + x1 + y1, 20.0f); // outputs untouched on false
}

TEST_F(TextLayoutTest, FindGlyphScansWhenTheDirectSlotDoesNotMatch) {
    // findGlyph answers with pointers into font.glyphs itself.
    EXPECT_EQ(atlas.findGlyph('Q'), &font.glyphs['Q' - 32]);
    EXPECT_EQ(atlas.findGlyph(0x1F600), nullptr);
    // With B and C swapped, each one's direct slot holds the other, and 0xE9 sits past the ASCII
    // run, so all three are found by scanning; the record is adopted again because push_back may
    // move the vector.
    std::swap(font.glyphs['B' - 32], font.glyphs['C' - 32]);
    font.glyphs.push_back(testtext::emptyGlyph(0xE9, 0.6f));
    atlas.adoptTables(font.record());
    EXPECT_EQ(atlas.findGlyph('B')->codepoint, static_cast<uint32_t>('B'));
    EXPECT_EQ(atlas.findGlyph('C')->codepoint, static_cast<uint32_t>('C'));
    EXPECT_EQ(atlas.findGlyph(0xE9), &font.glyphs.back());
}

TEST(Kerning, BisectionFindsEveryEntryAndNothingOutside) {
    std::vector<fx::KerningPair> table;
    // Ten first code points times five seconds (60, 63, 66, 69, 72) make 50 entries in ascending
    // order, each with a distinct adjustment: (45, 66) holds 4566.
    for (uint32_t first = 40; first < 50; ++first) {
        for (uint32_t second = 60; second < 73; second += 3) {
            table.push_back({first, second, static_cast<float>(first * 100 + second)});
        }
    }
    TestFont font;
    font.kerning = table;
    fx::FontAtlas atlas;
    atlas.adoptTables(font.record());
    for (const fx::KerningPair& p : table)
        EXPECT_EQ(atlas.kerning(p.first, p.second), p.adjustment);
    EXPECT_EQ(atlas.kerning(39, 72), 0.0f); // before the first entry
    // Here and at 771 the first matches entries but the second misses; at 770 the second matches
    // but the first is past the table.
    EXPECT_EQ(atlas.kerning(40, 59), 0.0f);
    EXPECT_EQ(atlas.kerning(49, 73), 0.0f); // after the last entry
    EXPECT_EQ(atlas.kerning(50, 60), 0.0f);
    EXPECT_EQ(atlas.kerning(45, 61), 0.0f); // between two entries
}

TEST_F(TextLayoutTest, InkBoundsIsTheUnionOfTheOutlines) {
    // "J" overhangs to the left and "g" descends; ink in pixels at 64 px/em.
    font.glyphs['J' - 32] = testtext::glyphWithInk('J', kAdvance, -9, 0, 30, 45, 0, 400);
    // J's ink spans -9 to 30 px across and g's -13 to 33 px up; the bounds use these ink boxes,
    // not the plane boxes widened by the 7-pixel border.
    font.glyphs['g' - 32] = testtext::glyphWithInk('g', kAdvance, 3, -13, 38, 33, 80, 400);
    atlas.adoptTables(font.record());
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    ASSERT_TRUE(atlas.inkBounds(U"J g", 0.1f, minX, minY, maxX, maxY));
    // g's pen is J's advance, the space and two spacing gaps: 0.7 + 0.25 + 0.2 = 1.15, so maxX is
    // 1.15 + 0.59375.
    const float gPen = kAdvance + kSpaceAdvance + 2 * 0.1f;
    EXPECT_NEAR(minX, -9 / 64.0f, 1e-5f);
    EXPECT_NEAR(minY, -13 / 64.0f, 1e-5f);
    EXPECT_NEAR(maxX, gPen + 38 / 64.0f, 1e-5f);
    EXPECT_NEAR(maxY, 45 / 64.0f, 1e-5f);
}

// The same rules on the embedded fonts, whose tables are generated.
class EmbeddedTextTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        // GetParam() selects the font handed to fx::fontData; its atlas size comes from that
        // record.
        const fx::EmbeddedFont& font = fx::fontData(GetParam());
        atlas.adoptTables(font);
        atlas.width = font.atlasWidth;
        atlas.height = font.atlasHeight;
    }
    fx::FontAtlas atlas;
    std::vector<fx::GlyphQuad> quads;
};

TEST_P(EmbeddedTextTest, SpacesSubstitutesAndKerning) {
    const fx::EmbeddedGlyph* space = atlas.findGlyph(' ');
    ASSERT_NE(space, nullptr);
    EXPECT_FLOAT_EQ(atlas.layout(U"   ", quads, 0.1f, 0, 0, 0), 3 * space->advance + 0.2f);
    EXPECT_FLOAT_EQ(atlas.layout(U"\u00A0", quads, 0, 0, 0, 0), space->advance);
    EXPECT_TRUE(quads.empty());

    // A character the font lacks is laid out as fallbackGlyph, with its advance and its quad's
    // plane width.
    EXPECT_FLOAT_EQ(atlas.layout(U"\u4E00", quads, 0, 0, 0, 0), atlas.fallbackGlyph->advance);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(quads[0].right - quads[0].left,
                    atlas.fallbackGlyph->planeRight - atlas.fallbackGlyph->planeLeft);

    // The first, a middle and the last pair of the table, each laid out as two letters.
    ASSERT_GT(atlas.kerningCount, 2);
    // A kerningCount above 2 keeps the three indices distinct.
    for (int32_t i : {0, atlas.kerningCount / 2, atlas.kerningCount - 1}) {
        const fx::KerningPair& pair = atlas.kerningPairs[i];
        EXPECT_EQ(atlas.kerning(pair.first, pair.second), pair.adjustment);
        const std::u32string text = {static_cast<char32_t>(pair.first),
                                     static_cast<char32_t>(pair.second)};
        const float width = atlas.layout(text, quads, 0, 0, 0, 0);
        // With zero spacing, the pair's width is both advances plus the adjustment.
        EXPECT_FLOAT_EQ(width, atlas.findGlyph(pair.first)->advance + pair.adjustment +
                                   atlas.findGlyph(pair.second)->advance);
    }
    const fx::KerningPair& last = atlas.kerningPairs[atlas.kerningCount - 1];
    // A second one past the last entry, and the pair (0, 0), must find nothing.
    EXPECT_EQ(atlas.kerning(last.first, last.second + 1), 0.0f);
    EXPECT_EQ(atlas.kerning(0, 0), 0.0f);
}

TEST_P(EmbeddedTextTest, InkBoundsSitInsideTheBoxesByTheBorder) {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    ASSERT_TRUE(atlas.inkBounds(U"WORD", 0.0f, minX, minY, maxX, maxY));
    atlas.layout(U"WORD", quads, 0, 0, 0, 0);
    const float border = 7.0f / 64.0f; // half the distance range plus two pixels, at 64 px/em
    // The outer quads are plane boxes, each the ink box widened by the border, so the ink starts a
    // border inside W's left edge and ends a border inside D's right edge.
    EXPECT_NEAR(minX, quads.front().left + border, 1e-4f);
    EXPECT_NEAR(maxX, quads.back().right - border, 1e-4f);
    EXPECT_GT(maxY, 0.6f);          // capitals reach about the cap height
    EXPECT_NEAR(minY, 0.0f, 0.05f); // round letters overshoot the baseline a little
}

INSTANTIATE_TEST_SUITE_P(MontserratAndAnton, EmbeddedTextTest, ::testing::Values(6, 2));

} // namespace
