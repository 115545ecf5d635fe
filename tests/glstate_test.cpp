// The frame bracket and the harness's host-state check, on a real context.
#include "fx/gl/FullscreenTriangle.h"
#include "fx/gl/Gl.h"
#include "fx/gl/GlFunctions.h"
#include "fx/gl/FrameBracket.h"
#include "fx/gl/FullscreenTriangle.h"
#include "host/GlStateCheck.h"
#include "host/HostGl.h"
#include "support/GlTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class GlStateTest : public testsupport::GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(output.create(8, 4));
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        glViewport(0, 0, 8, 4);
        GLuint names[2];
        glGenTextures(2, names);
        texA = names[0];
        texB = names[1];
    }
    void TearDown() override {
        GLuint names[2] = {texA, texB};
        glDeleteTextures(2, names);
        output.release();
    }
    std::vector<std::string> problems() {
        host::ExpectedGlState e;
        e.framebuffer = output.framebuffer;
        e.viewport[2] = 8;
        e.viewport[3] = 4;
        return host::checkGlState(e);
    }
    static bool mentions(const std::vector<std::string>& list, const char* text) {
        return std::any_of(list.begin(), list.end(),
                           [&](const std::string& s) { return s.find(text) != std::string::npos; });
    }

    host::HostFramebuffer output;
    GLuint texA = 0, texB = 0;
};

TEST_F(GlStateTest, CheckNamesEachLeakedState) {
    ASSERT_TRUE(problems().empty()) << problems()[0];
    struct Case {
        const char* expected;
        void (*dirty)(GLuint tex);
        void (*clean)();
    } cases[] = {
        {"GL_BLEND", [](GLuint) { glEnable(GL_BLEND); }, [] { glDisable(GL_BLEND); }},
        {"GL_CULL_FACE", [](GLuint) { glEnable(GL_CULL_FACE); }, [] { glDisable(GL_CULL_FACE); }},
        {"GL_BLEND_DST_RGB", [](GLuint) { glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); },
         [] { glBlendFunc(GL_ONE, GL_ZERO); }},
        {"on unit 5",
         [](GLuint t) {
             glActiveTexture(GL_TEXTURE5);
             glBindTexture(GL_TEXTURE_2D, t);
             glActiveTexture(GL_TEXTURE0);
         },
         [] {
             glActiveTexture(GL_TEXTURE5);
             glBindTexture(GL_TEXTURE_2D, 0);
             glActiveTexture(GL_TEXTURE0);
         }},
        {"GL_ACTIVE_TEXTURE", [](GLuint) { glActiveTexture(GL_TEXTURE2); },
         [] { glActiveTexture(GL_TEXTURE0); }},
        {"GL_DRAW_FRAMEBUFFER_BINDING", [](GLuint) { glBindFramebuffer(GL_FRAMEBUFFER, 0); },
         nullptr},
        {"GL_VIEWPORT", [](GLuint) { glViewport(0, 0, 3, 3); }, [] { glViewport(0, 0, 8, 4); }},
        {"GL_UNPACK_ALIGNMENT", [](GLuint) { glPixelStorei(GL_UNPACK_ALIGNMENT, 1); },
         [] { glPixelStorei(GL_UNPACK_ALIGNMENT, 4); }},
    };
    for (const Case& c : cases) {
        c.dirty(texA);
        EXPECT_TRUE(mentions(problems(), c.expected)) << c.expected;
        if (c.clean) c.clean();
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        ASSERT_TRUE(problems().empty()) << c.expected << " not cleaned: " << problems()[0];
    }
}

TEST_F(GlStateTest, RestoreResetsWhatTheFrameUsed) {
    fx::FrameBracket gl;
    fx::FullscreenTriangle triangle;
    ASSERT_TRUE(triangle.create());
    gl.beginFrame(output.framebuffer);
    gl.bindTexture(0, texA);
    gl.bindTexture(2, texB);
    gl.blendPremultiplied();
    glBindVertexArray(triangle.vertexArray);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    EXPECT_EQ(gl.highestUnit, 2);
    gl.restore();
    EXPECT_EQ(gl.highestUnit, -1);
    EXPECT_FALSE(gl.blendEnabled);
    const auto left = problems();
    EXPECT_TRUE(left.empty()) << left[0];
    glDeleteBuffers(1, &buffer);
    triangle.release();
    triangle.release();
    EXPECT_EQ(triangle.vertexArray, 0u);
}

TEST_F(GlStateTest, BlendOffOnlyUndoesOwnBlending) {
    fx::FrameBracket gl;
    glEnable(GL_BLEND); // the host's own choice
    gl.beginFrame(output.framebuffer);
    gl.blendOff();
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "blendOff right after beginFrame makes no GL call";
    gl.blendPremultiplied();
    gl.blendOff();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    gl.restore();
    const auto left = problems();
    EXPECT_TRUE(left.empty()) << left[0];
}

TEST_F(GlStateTest, FullscreenTriangleCoversEveryPixelWithPixelCentreUV) {
    const char* fragment = R"glsl(#version 410 core
in vec2 vUV;
out vec4 fragColor;
void main() { fragColor = vec4(vUV, 0.5, 1.0); }
)glsl";
    auto compile = [](GLenum stage, const char* text) {
        GLuint s = glCreateShader(stage);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        return s;
    };
    GLuint vs = compile(GL_VERTEX_SHADER, fx::kFullscreenVertexShader);
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment);
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glBindFragDataLocation(program, 0, "fragColor");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_TRUE(linked);

    GLuint rgba32f = 0, fbo = 0;
    glGenTextures(1, &rgba32f);
    glBindTexture(GL_TEXTURE_2D, rgba32f);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 8, 4, 0, GL_RGBA, GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rgba32f, 0);
    const float clear[4] = {-1, -1, -1, -1};
    glClearBufferfv(GL_COLOR, 0, clear);

    fx::FrameBracket gl;
    fx::FullscreenTriangle triangle;
    ASSERT_TRUE(triangle.create());
    gl.beginFrame(fbo);
    gl.bindHostTarget(8, 4);
    glUseProgram(program);
    triangle.draw();
    std::vector<float> px(8 * 4 * 4);
    glReadPixels(0, 0, 8, 4, GL_RGBA, GL_FLOAT, px.data());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const float* p = &px[(y * 8 + x) * 4];
            EXPECT_NEAR(p[0], (x + 0.5f) / 8.0f, 1e-5) << x << "," << y;
            EXPECT_NEAR(p[1], (y + 0.5f) / 4.0f, 1e-5) << x << "," << y;
            EXPECT_EQ(p[2], 0.5f) << "every pixel drawn";
        }
    gl.restore();
    triangle.release();
    glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &rgba32f);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
}

TEST(GlLookup, ErrorMarkersFallBackAndRealNamesResolve) {
    static int fallbackCalls;
    struct Case {
        intptr_t primary;
        bool expectFallback;
    } cases[] = {{0, true},  {1, true},  {2, true},      {3, true},
                 {-1, true}, {4, false}, {0x1000, false}};
    for (const Case& c : cases) {
        static intptr_t primaryValue;
        primaryValue = c.primary;
        fallbackCalls = 0;
        void* p = fx::lookupWithFallback(
            "glAnything", [](const char*) { return reinterpret_cast<void*>(primaryValue); },
            [](const char*) {
                ++fallbackCalls;
                return reinterpret_cast<void*>(intptr_t(0x2000));
            });
        EXPECT_EQ(fallbackCalls, c.expectFallback ? 1 : 0) << c.primary;
        EXPECT_EQ(reinterpret_cast<intptr_t>(p), c.expectFallback ? 0x2000 : c.primary);
    }
    EXPECT_EQ(fx::lookupWithFallback(
                  "x", [](const char*) -> void* { return nullptr; }, nullptr),
              nullptr);

    ASSERT_TRUE(testsupport::ensureGlContext());
    EXPECT_NE(fx::lookupGlFunction("glGenVertexArrays"), nullptr);
    EXPECT_NE(fx::lookupGlFunction("glBindTexture"), nullptr) << "a 1.1 name resolves too";
    EXPECT_EQ(fx::loadGlFunctions(), 0);
    EXPECT_EQ(fx::glLoadResult(), 0);
}

} // namespace
