/*
 * Checks fx::GlTexture and pixelTransferFor on a real context: the transfer format and type each
 * internal format implies, storage in each table format, tight uploads, the caller's own upload
 * format, sampling parameters, and failure on a pending GL error or an empty size. The query
 * helpers bind the texture on the current unit, and the two parameter readers put the previous
 * binding back, so reading state does not disturb what a test set up. Several tests also confirm
 * that create leaves the unpack alignment, active unit and unit bindings as it found them.
 */
#include <vector>

#include "fx/gl/Gl.h"
#include "fx/gl/GlTexture.h"
#include "support/GlTest.h"

namespace {

using testsupport::GlTest;

// Saves and restores the active unit's 2D binding, so the query leaves the caller's bindings
// unchanged.
GLint textureParameter(GLuint texture, GLenum name) {
    GLint saved = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved));
    return value;
}

// Same save and restore, but reads level 0's parameters, such as the stored internal format.
GLint levelParameter(GLuint texture, GLenum name) {
    GLint saved = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved));
    return value;
}

std::vector<unsigned char> readTexture(GLuint texture, GLenum format, size_t bytes) {
    // Prefilled with 0xCD so bytes the read did not write stand out.
    std::vector<unsigned char> out(bytes, 0xCD);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Pack alignment 1 reads rows without padding, e.g. two 3-byte red rows as 6 bytes, not 8.
    // Afterwards alignment is set to 4, GL's default, and the unit is unbound.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
}

TEST(PixelTransfer, ImpliedByInternalFormat) {
    struct Case {
        GLenum internalFormat, format, type;
    };
    // Half-float formats still transfer as GL_FLOAT, and the sRGB format as unsigned bytes like
    // RGBA8.
    const Case cases[] = {
        {GL_R8, GL_RED, GL_UNSIGNED_BYTE},     {GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
        {GL_R16F, GL_RED, GL_FLOAT},           {GL_R32F, GL_RED, GL_FLOAT},
        {GL_RG16F, GL_RG, GL_FLOAT},           {GL_RG32F, GL_RG, GL_FLOAT},
        {GL_RGBA16F, GL_RGBA, GL_FLOAT},       {GL_RGBA32F, GL_RGBA, GL_FLOAT},
        {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}, {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE},
    };
    for (const Case& c : cases) {
        const fx::PixelTransfer t = fx::pixelTransferFor(c.internalFormat);
        EXPECT_EQ(t.format, c.format) << std::hex << c.internalFormat;
        EXPECT_EQ(t.type, c.type) << std::hex << c.internalFormat;
    }
}

class GlTextureTest : public GlTest {};

TEST_F(GlTextureTest, CreatesEveryTableFormatWithoutPixels) {
    for (GLenum format : {GL_R8, GL_RG8, GL_R16F, GL_RG32F, GL_RGBA16F, GL_RGBA32F, GL_RGBA8}) {
        fx::GlTexture t;
        // No pixels, so format and type are 0; only the stored internal format is checked.
        ASSERT_TRUE(t.create(5, 3, format, GL_LINEAR, GL_CLAMP_TO_EDGE, nullptr, 0, 0, false))
            << std::hex << format;
        EXPECT_NE(t.id, 0u);
        EXPECT_EQ(t.width, 5);
        EXPECT_EQ(t.height, 3);
        EXPECT_EQ(t.internalFormat, format);
        EXPECT_EQ(levelParameter(t.id, GL_TEXTURE_INTERNAL_FORMAT), static_cast<GLint>(format));
        t.release();
    }
}

TEST_F(GlTextureTest, Width3RedRowsUploadTightlyAndAlignmentComesBack) {
    // With alignment 4, a 3-byte row would be read as 4 bytes. The tight readback shows create
    // uploaded rows of 3, and reading 4 afterwards shows the host's value was put back.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    const unsigned char pixels[] = {1, 2, 3, 4, 5, 6}; // two rows of three bytes
    fx::GlTexture t;
    ASSERT_TRUE(t.create(3, 2, GL_R8, GL_NEAREST, GL_CLAMP_TO_EDGE, pixels, GL_RED,
                         GL_UNSIGNED_BYTE, false));
    EXPECT_EQ(readTexture(t.id, GL_RED, 6), std::vector<unsigned char>(pixels, pixels + 6));
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
    t.release();
}

TEST_F(GlTextureTest, CallersFormatIsUsedWhenPixelsAreGiven) {
    // The internal format is RGBA8 but the data is one red byte per texel; GL fills green and blue
    // with 0 and alpha with 255.
    const unsigned char red[] = {10, 20, 30, 40}; // one byte per texel, not four
    fx::GlTexture t;
    ASSERT_TRUE(t.create(2, 2, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE, red, GL_RED,
                         GL_UNSIGNED_BYTE, false));
    const std::vector<unsigned char> expected = {10, 0, 0, 255, 20, 0, 0, 255,
                                                 30, 0, 0, 255, 40, 0, 0, 255};
    EXPECT_EQ(readTexture(t.id, GL_RGBA, 16), expected);
    t.release();
}

TEST_F(GlTextureTest, RestoresActiveUnitAndUnitZeroBinding) {
    GLuint held[2] = {0, 0};
    glGenTextures(2, held);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, held[0]);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, held[1]);

    fx::GlTexture t;
    // Unit 3 is active with held[1] bound, and unit 0 holds held[0]; create must leave all three
    // as they are.
    ASSERT_TRUE(t.create(4, 4, GL_RGBA8, GL_LINEAR, GL_REPEAT, nullptr, 0, 0, true));

    GLint unit = 0, onUnit3 = 0, onUnit0 = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &onUnit3);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &onUnit0);
    EXPECT_EQ(unit, GL_TEXTURE3);
    EXPECT_EQ(onUnit3, static_cast<GLint>(held[1]));
    EXPECT_EQ(onUnit0, static_cast<GLint>(held[0]));

    // Unbinds on both units and leaves unit 0 active before the held names are deleted.
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(2, held);
    t.release();
}

TEST_F(GlTextureTest, SamplingParameters) {
    struct Case {
        GLenum filter;
        bool mipmaps;
        GLint minFilter;
    };
    // With mipmaps the min filter is trilinear whatever filter is requested; without them it
    // equals the request. The mag filter is always the requested one.
    const Case cases[] = {{GL_NEAREST, true, GL_LINEAR_MIPMAP_LINEAR},
                          {GL_LINEAR, true, GL_LINEAR_MIPMAP_LINEAR},
                          {GL_NEAREST, false, GL_NEAREST},
                          {GL_LINEAR, false, GL_LINEAR}};
    for (const Case& c : cases) {
        fx::GlTexture t;
        ASSERT_TRUE(
            t.create(8, 8, GL_RGBA8, c.filter, GL_MIRRORED_REPEAT, nullptr, 0, 0, c.mipmaps));
        EXPECT_EQ(textureParameter(t.id, GL_TEXTURE_MIN_FILTER), c.minFilter);
        EXPECT_EQ(textureParameter(t.id, GL_TEXTURE_MAG_FILTER), static_cast<GLint>(c.filter));
        EXPECT_EQ(textureParameter(t.id, GL_TEXTURE_WRAP_S), GL_MIRRORED_REPEAT);
        EXPECT_EQ(textureParameter(t.id, GL_TEXTURE_WRAP_T), GL_MIRRORED_REPEAT);
        t.release();
    }
}

TEST_F(GlTextureTest, PendingErrorFailsButKeepsTheNameForRelease) {
    glEnable(0x7FFF); // leaves GL_INVALID_ENUM pending
    fx::GlTexture t;
    // The pending error makes create fail, yet the name and size are kept so release can delete
    // the texture; no error is left pending afterwards.
    EXPECT_FALSE(t.create(4, 4, GL_RGBA8, GL_LINEAR, GL_CLAMP_TO_EDGE, nullptr, 0, 0, false));
    ASSERT_NE(t.id, 0u);
    EXPECT_EQ(t.width, 4);
    const GLuint name = t.id;
    EXPECT_EQ(glIsTexture(name), GL_TRUE);
    t.release();
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
    EXPECT_EQ(t.id, 0u);
    EXPECT_EQ(testsupport::drainGlErrors(), 0u);
}

TEST_F(GlTextureTest, EmptySizeDeletesTheOldTextureAndMakesNone) {
    // zeroWidth 1 gives width 0 and zeroWidth 0 gives height 0. Either way the failed create
    // deletes the previous texture and zeroes every field.
    for (int zeroWidth : {0, 1}) {
        fx::GlTexture t;
        ASSERT_TRUE(t.create(4, 4, GL_RGBA8, GL_LINEAR, GL_CLAMP_TO_EDGE, nullptr, 0, 0, false));
        const GLuint old = t.id;
        EXPECT_FALSE(t.create(zeroWidth ? 0 : 4, zeroWidth ? 4 : 0, GL_RGBA8, GL_LINEAR,
                              GL_CLAMP_TO_EDGE, nullptr, 0, 0, false));
        EXPECT_EQ(glIsTexture(old), GL_FALSE);
        EXPECT_EQ(t.id, 0u);
        EXPECT_EQ(t.width, 0);
        EXPECT_EQ(t.height, 0);
        EXPECT_EQ(t.internalFormat, 0u);
    }
}

} // namespace
