/*
 * Checks fx::RenderTarget against the live GL context that testsupport::GlTest provides. create
 * must give a framebuffer whose colour texture reads back as zero. A failed create must leave
 * every handle zero and raise no GL error, and no create, failed or not, may change the caller's
 * draw or read framebuffer bindings. ensure must rebuild only when width, height or format change,
 * or when the last attempt left no framebuffer. FrameBracket::bindTarget must bind the target and
 * set the viewport to its size.
 */
#include <vector>

#include "fx/gl/Gl.h"
#include "fx/gl/FrameBracket.h"
#include "fx/gl/FullscreenTriangle.h"
#include "fx/gl/RenderTarget.h"
#include "support/GlTest.h"

namespace {

class RenderTargetTest : public testsupport::GlTest {
  protected:
    // A format that makes a texture but not a colour-renderable framebuffer.
    static constexpr GLenum kUnrenderable = GL_RGB9_E5;

    // Returns the integer GL state for `which`; the -1 start value stays if the query writes
    // nothing.
    GLint binding(GLenum which) {
        GLint value = -1;
        glGetIntegerv(which, &value);
        return value;
    }

    // Reads every texel of the colour buffer as RGBA floats, four per texel, so a 7 x 5 target
    // gives 140 floats. The -1 fill makes any unwritten float fail a zero check. Rebinding 0
    // afterwards keeps later reads off this framebuffer.
    std::vector<float> readTarget(const fx::RenderTarget& rt) {
        std::vector<float> texels(static_cast<size_t>(rt.color.width) * rt.color.height * 4, -1.0f);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, rt.framebuffer);
        glReadPixels(0, 0, rt.color.width, rt.color.height, GL_RGBA, GL_FLOAT, texels.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return texels;
    }
};

TEST_F(RenderTargetTest, CreatesCompleteTargetClearedToZero) {
    fx::RenderTarget rt;
    // The same object is created again each round, so each create has to replace what the previous
    // format left.
    for (GLenum format : {GL_RGBA8, GL_RGBA16F, GL_R8}) {
        ASSERT_TRUE(rt.create(7, 5, format, GL_LINEAR, GL_CLAMP_TO_EDGE));
        ASSERT_NE(rt.framebuffer, 0u);
        EXPECT_EQ(rt.color.width, 7);
        EXPECT_EQ(rt.color.internalFormat, format);
        // Dirty it, then create again: the new target must read back all zero.
        glBindFramebuffer(GL_FRAMEBUFFER, rt.framebuffer);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // This create runs over a target just cleared to white, so any leftover content would
        // show.
        ASSERT_TRUE(rt.create(7, 5, format, GL_LINEAR, GL_CLAMP_TO_EDGE));
        const std::vector<float> texels = readTarget(rt);
        // With channels 1, only red components (i % 4 == 0) are compared.
        const size_t channels = format == GL_R8 ? 1 : 4; // R8 reads back alpha as 1
        for (size_t i = 0; i < texels.size(); ++i) {
            if (i % 4 < channels) {
                ASSERT_EQ(texels[i], 0.0f) << "component " << i;
            }
        }
    }
    rt.release();
    EXPECT_EQ(rt.framebuffer, 0u);
    EXPECT_EQ(rt.color.id, 0u);
}

// Draw and read are bound to two different framebuffers first, so a create that rebinds
// GL_FRAMEBUFFER, or restores only one of them, shows up as a changed binding.
TEST_F(RenderTargetTest, LeavesPreviousFramebuffersBoundOnSuccessAndFailure) {
    fx::RenderTarget drawTo, readFrom;
    ASSERT_TRUE(drawTo.create(2, 2, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE));
    ASSERT_TRUE(readFrom.create(2, 2, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE));
    // RGBA8 succeeds and kUnrenderable fails, so both paths of create are checked for restoring
    // bindings.
    for (GLenum format : {GLenum(GL_RGBA8), kUnrenderable}) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawTo.framebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFrom.framebuffer);
        fx::RenderTarget rt;
        EXPECT_EQ(rt.create(3, 3, format, GL_LINEAR, GL_CLAMP_TO_EDGE), format == GL_RGBA8);
        EXPECT_EQ(binding(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(drawTo.framebuffer));
        EXPECT_EQ(binding(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(readFrom.framebuffer));
        rt.release();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    drawTo.release();
    readFrom.release();
}

// Two ways to fail are checked: a format the framebuffer cannot render to, and a zero width.
TEST_F(RenderTargetTest, FailedCreationLeavesEverythingZero) {
    fx::RenderTarget rt;
    EXPECT_FALSE(rt.create(4, 4, kUnrenderable, GL_LINEAR, GL_CLAMP_TO_EDGE));
    EXPECT_EQ(rt.framebuffer, 0u);
    EXPECT_EQ(rt.color.id, 0u);
    EXPECT_EQ(rt.color.width, 0);
    EXPECT_FALSE(rt.create(0, 4, GL_RGBA8, GL_LINEAR, GL_CLAMP_TO_EDGE));
    EXPECT_EQ(rt.color.id, 0u);
    EXPECT_EQ(testsupport::drainGlErrors(), 0u);
}

// ensure returns true only when it rebuilt the target. A change of filter or wrap alone returns
// false and keeps the first texture, still filtered GL_NEAREST.
TEST_F(RenderTargetTest, EnsureRecreatesOnlyOnSizeOrFormatChange) {
    fx::RenderTarget rt;
    EXPECT_TRUE(rt.ensure(8, 6, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE));
    const GLuint first = rt.color.id;
    EXPECT_FALSE(rt.ensure(8, 6, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE));
    EXPECT_FALSE(rt.ensure(8, 6, GL_RGBA8, GL_LINEAR, GL_REPEAT)); // filter and wrap ignored
    EXPECT_EQ(rt.color.id, first);
    glBindTexture(GL_TEXTURE_2D, rt.color.id);
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(filter, GL_NEAREST);

    // A height change from 6 to 7 rebuilds the target, and so does a later change of format alone.
    EXPECT_TRUE(rt.ensure(8, 7, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE));
    EXPECT_EQ(rt.color.height, 7);
    EXPECT_TRUE(rt.ensure(8, 7, GL_RGBA16F, GL_NEAREST, GL_CLAMP_TO_EDGE));
    EXPECT_EQ(rt.color.internalFormat, static_cast<uint32_t>(GL_RGBA16F));
    EXPECT_NE(rt.framebuffer, 0u);
    rt.release();
}

// A failed creation leaves framebuffer 0, and ensure tries again each time with the same
// arguments, returning true all three times.
TEST_F(RenderTargetTest, EnsureRetriesAfterFailedCreation) {
    fx::RenderTarget rt;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(rt.ensure(4, 4, kUnrenderable, GL_LINEAR, GL_CLAMP_TO_EDGE));
        EXPECT_EQ(rt.framebuffer, 0u);
    }
    EXPECT_TRUE(rt.ensure(4, 4, GL_RGBA8, GL_LINEAR, GL_CLAMP_TO_EDGE));
    // After a success, the same arguments no longer rebuild.
    EXPECT_FALSE(rt.ensure(4, 4, GL_RGBA8, GL_LINEAR, GL_CLAMP_TO_EDGE));
    rt.release();
}

// The viewport must cover the whole 9 x 4 target.
TEST_F(RenderTargetTest, BindTargetBindsFramebufferAndViewport) {
    fx::RenderTarget rt;
    ASSERT_TRUE(rt.create(9, 4, GL_RGBA8, GL_LINEAR, GL_CLAMP_TO_EDGE));
    fx::FrameBracket state;
    state.bindTarget(rt);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(binding(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(rt.framebuffer));
    EXPECT_EQ(viewport[2], 9);
    EXPECT_EQ(viewport[3], 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    rt.release();
}

} // namespace
