/*
 * Checks that FontAtlas turns an embedded font record into a GL texture plus metrics, and that the
 * shared atlas image cache decodes each PNG once. Each test font comes from font(), whose gradient
 * image lets every read-back texel show which image pixel it came from. A load that fails leaves
 * no texture but keeps the metrics of the last good load, and a failed decode is not cached. The
 * fallback glyph is looked up from the glyph table, both directly through findFallbackGlyph and
 * when an atlas adopts a record's tables. The GL tests run under the GlTest fixture, which
 * presumably supplies a context.
 */
#include <memory>
#include <list>
#include <vector>

#include "fx/gl/Gl.h"
#include "fx/text/AtlasImageCache.h"
#include "fx/text/FontAtlas.h"
#include "support/GlTest.h"
#include "text/TestFont.h"

namespace {

using testtext::TestFont;

// Image rows differ, so a flipped upload is visible: pixel (x, y) counted from the top
// row is (x, y, 7, 200).
std::vector<unsigned char> gradient(int width, int height) {
    // Rows are appended top row first, four bytes per pixel, so a 6 × 5 image is 120 bytes.
    std::vector<unsigned char> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            rgba.insert(rgba.end(),
                        {static_cast<unsigned char>(x), static_cast<unsigned char>(y), 7, 200});
        }
    }
    return rgba;
}

// The cache is keyed by PNG address: test fonts live for the whole process
// (a list never moves its elements).
const TestFont& font(int width, int height) {
    // Each call appends a new font, and none is ever removed, so each record's PNG address stays
    // unique and valid for the cache key.
    static std::list<TestFont> fonts;
    TestFont& f = fonts.emplace_back();
    f.glyphs = testtext::asciiGlyphs();
    f.setImage(width, height, gradient(width, height));
    return f;
}

class FontAtlasTest : public testsupport::GlTest {};

TEST_F(FontAtlasTest, LoadUploadsTheImageBottomRowFirstWithMipmaps) {
    const fx::EmbeddedFont record = font(6, 5).record();
    fx::FontAtlas atlas;
    ASSERT_TRUE(atlas.load(record));
    ASSERT_NE(atlas.texture, 0u);
    EXPECT_EQ(atlas.width, 6);
    EXPECT_EQ(atlas.height, 5);
    EXPECT_EQ(atlas.distanceRange, 10.0f);
    EXPECT_EQ(atlas.capHeight, 0.7f);
    EXPECT_EQ(atlas.glyphs, record.glyphs);
    EXPECT_EQ(atlas.kerningCount, 0);

    // Texture row 0 is the first row read back, so after the flip it holds the image's bottom row.
    std::vector<unsigned char> texels(6 * 5 * 4);
    glBindTexture(GL_TEXTURE_2D, atlas.texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    GLint minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    for (int row = 0; row < 5; ++row) {
        // The offset row × 6 × 4 + 3 × 4 picks column 3 of a texture row; its red byte is the
        // image column, 3.
        const unsigned char* texel = &texels[static_cast<size_t>(row) * 6 * 4 + 3 * 4];
        EXPECT_EQ(texel[0], 3);
        // Green holds the image row, so texture row 0 reads 4 (the image's last row) and texture
        // row 4 reads 0.
        EXPECT_EQ(texel[1], 4 - row) << "texture row " << row; // image's last row first
    }
    atlas.release();
    EXPECT_EQ(atlas.texture, 0u);
    EXPECT_EQ(atlas.width, 6); // metrics outlive the texture
    EXPECT_EQ(atlas.glyphs, record.glyphs);
    // A second release on an atlas with texture 0 is expected to do nothing harmful.
    atlas.release(); // nothing left to release
}

TEST_F(FontAtlasTest, EachImageIsDecodedOnceAcrossInstancesAndReloads) {
    const fx::EmbeddedFont a = font(4, 4).record();
    const fx::EmbeddedFont b = font(8, 2).record();
    const int64_t before = fx::atlasImageDecodeCountForTesting();
    fx::FontAtlas first, second;
    ASSERT_TRUE(first.load(a));
    ASSERT_TRUE(second.load(a));
    // Two atlases loading the same record decode once, yet each gets its own texture.
    EXPECT_EQ(fx::atlasImageDecodeCountForTesting(), before + 1);
    EXPECT_NE(first.texture, second.texture);
    EXPECT_EQ(second.width, 4);

    ASSERT_TRUE(first.load(b));
    EXPECT_EQ(first.width, 8);
    ASSERT_TRUE(first.load(a));
    // Only b's first load adds a decode; reloading a is served from the cache, so the total is
    // two.
    EXPECT_EQ(fx::atlasImageDecodeCountForTesting(), before + 2);
    EXPECT_EQ(first.width, 4);
    EXPECT_EQ(first.height, 4);
    EXPECT_EQ(glIsTexture(first.texture), GL_TRUE);
    first.release();
    second.release();
    EXPECT_EQ(testsupport::drainGlErrors(), 0u);
}

TEST_F(FontAtlasTest, CorruptPngFailsWithoutCachingThenFallbackLoads) {
    static TestFont broken = font(4, 4);
    // Halving the byte count cuts the file inside the image data, so the decode fails partway
    // through.
    broken.png.resize(broken.png.size() / 2); // cut inside the image data
    static TestFont garbage = font(4, 4);
    // Every byte is flipped with the same mask, so the data no longer reads as a PNG.
    for (unsigned char& byte : garbage.png)
        byte ^= 0x5A;
    const fx::EmbeddedFont good = font(3, 3).record();

    for (const TestFont* bad : {&broken, &garbage}) {
        fx::FontAtlas atlas;
        ASSERT_TRUE(atlas.load(good));
        const int64_t before = fx::atlasImageDecodeCountForTesting();
        EXPECT_FALSE(atlas.load(bad->record()));
        EXPECT_EQ(atlas.texture, 0u);
        EXPECT_EQ(atlas.width, 3); // the earlier load's fields stay
        EXPECT_FALSE(atlas.load(bad->record()));
        // Both failed loads of the same record decode again, which shows the failure was not
        // stored.
        EXPECT_EQ(fx::atlasImageDecodeCountForTesting(), before + 2); // a failure is not cached
        EXPECT_TRUE(atlas.load(good));
        EXPECT_NE(atlas.texture, 0u);
        atlas.release();
    }
}

TEST(FallbackGlyph, Entry31OrTheFirstQuestionMarkOrNone) {
    std::vector<fx::EmbeddedGlyph> ascii = testtext::asciiGlyphs();
    // In a table that starts at the space (32), entry 31 is code point 63, the question mark.
    EXPECT_EQ(fx::findFallbackGlyph(ascii.data(), static_cast<int32_t>(ascii.size())), &ascii[31]);

    std::vector<fx::EmbeddedGlyph> shuffled = {
        testtext::emptyGlyph(32, 0.2f), testtext::emptyGlyph(65, 0.5f),
        testtext::emptyGlyph(63, 0.4f), testtext::emptyGlyph(63, 0.9f)};
    // This table has fewer than 32 entries, so the first entry with code 63 is chosen: index 2,
    // not the later duplicate at 3.
    EXPECT_EQ(fx::findFallbackGlyph(shuffled.data(), 4), &shuffled[2]);

    ascii[31].codepoint = 0x2022; // entry 31 is not "?" and no other entry is
    EXPECT_EQ(fx::findFallbackGlyph(ascii.data(), static_cast<int32_t>(ascii.size())), nullptr);
    EXPECT_EQ(fx::findFallbackGlyph(nullptr, 0), nullptr);
}

TEST(FallbackGlyph, AdoptedWithTheTables) {
    TestFont f;
    f.glyphs = testtext::asciiGlyphs();
    fx::FontAtlas atlas;
    atlas.adoptTables(f.record());
    ASSERT_NE(atlas.fallbackGlyph, nullptr);
    EXPECT_EQ(atlas.fallbackGlyph->codepoint, 63u);
    // Entries 0 to 19 cover code points 32 to 51, so none of them is 63.
    f.glyphs.resize(20); // no "?" in the first 20 entries
    atlas.adoptTables(f.record());
    EXPECT_EQ(atlas.fallbackGlyph, nullptr);
}

TEST_F(FontAtlasTest, EmbeddedFontsDecodeOnceAndReloadFromTheCache) {
    const fx::EmbeddedFont& montserrat = fx::fontData(6);
    const fx::EmbeddedFont& anton = fx::fallbackFont();
    const int64_t before = fx::atlasImageDecodeCountForTesting();
    fx::FontAtlas first, second;
    ASSERT_TRUE(first.load(montserrat));
    ASSERT_TRUE(second.load(montserrat));
    ASSERT_TRUE(second.load(anton));
    ASSERT_TRUE(second.load(montserrat));
    // Two distinct embedded images each decode once, however many times they are loaded or
    // reloaded.
    EXPECT_EQ(fx::atlasImageDecodeCountForTesting(), before + 2);
    for (const fx::FontAtlas* atlas : {&first, &second}) {
        EXPECT_EQ(atlas->width, 1024);
        EXPECT_EQ(atlas->height, montserrat.atlasHeight);
        EXPECT_EQ(atlas->kerningCount, montserrat.kerningCount);
        // The fallback points into the embedded record's own table, not into a copy.
        EXPECT_EQ(atlas->fallbackGlyph, &montserrat.glyphs[31]);
        EXPECT_EQ(atlas->fallbackGlyph->codepoint, 63u);
    }
    first.release();
    second.release();
    EXPECT_EQ(testsupport::drainGlErrors(), 0u);
}

} // namespace
