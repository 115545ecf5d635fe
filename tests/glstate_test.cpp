// The frame bracket and the harness's host-state check, on a real context.
#include "fx/gl/FullscreenTriangle.h"
#include "fx/gl/Gl.h"
#include "fx/gl/GlFunctions.h"
#include "fx/gl/FrameBracket.h"
#include "fx/gl/GlStateItems.h"
#include "fx/gl/ShaderProgram.h"
#include "fx/gl/FullscreenTriangle.h"
#include "host/GlStateCheck.h"
#include "host/HostGl.h"
#include "support/GlTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Fixture that gives every test an 8×4 host framebuffer, bound with a matching viewport, plus two
// texture names; problems() compares the live GL state against exactly that baseline.
class GlStateTest : public testsupport::GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(output.create(8, 4));
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        glViewport(0, 0, 8, 4);
        // The two names get no storage; the tests only bind them, so any two distinct names will
        // do.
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
        // Only the framebuffer and the viewport's width and height are set; every other
        // expectation keeps ExpectedGlState's defaults. Each returned string describes a
        // difference, and an empty list means the state matches.
        host::ExpectedGlState e;
        e.framebuffer = output.framebuffer;
        e.viewport[2] = 8;
        e.viewport[3] = 4;
        return host::checkGlState(e);
    }
    // Substring match, since a test knows only a GL name or phrase the message should contain, not
    // its full text.
    static bool mentions(const std::vector<std::string>& list, const char* text) {
        return std::any_of(list.begin(), list.end(),
                           [&](const std::string& s) { return s.find(text) != std::string::npos; });
    }

    host::HostFramebuffer output;
    GLuint texA = 0, texB = 0;
};

TEST_F(GlStateTest, CheckNamesEachLeakedState) {
    // gtest evaluates the streamed problems()[0] only when the assertion fails, so an empty list
    // is never indexed; the same holds for the later left[0] and problems()[0] messages.
    ASSERT_TRUE(problems().empty()) << problems()[0];
    struct Case {
        const char* expected;
        // dirty leaks one piece of state and clean undoes it; a null clean relies on the
        // framebuffer rebind after each case.
        void (*dirty)(GLuint tex);
        void (*clean)();
    } cases[] = {
        {"GL_BLEND", [](GLuint) { glEnable(GL_BLEND); }, [] { glDisable(GL_BLEND); }},
        {"GL_CULL_FACE", [](GLuint) { glEnable(GL_CULL_FACE); }, [] { glDisable(GL_CULL_FACE); }},
        {"GL_BLEND_DST_RGB", [](GLuint) { glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); },
         [] { glBlendFunc(GL_ONE, GL_ZERO); }},
        {"on unit 5",
         [](GLuint t) {
             // Binds on unit 5 and returns to unit 0, so the only leak is the unit-5 binding and
             // not the active unit, which another case checks on its own.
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
        // Rebound after every case: this is the whole clean step for the framebuffer case and
        // changes nothing for the others.
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        // ASSERT ends the loop, since a state left dirty here would also fail every later case's
        // clean check.
        ASSERT_TRUE(problems().empty()) << c.expected << " not cleaned: " << problems()[0];
    }
}

TEST_F(GlStateTest, RestoreResetsWhatTheFrameUsed) {
    fx::FrameBracket gl;
    fx::FullscreenTriangle triangle;
    ASSERT_TRUE(triangle.create());
    // Textures and blending go through the bracket's own calls, while the vertex array and array
    // buffer below are bound with plain GL outside it; restore must return both kinds, as the
    // empty problems() list shows.
    gl.beginFrame(output.framebuffer);
    gl.bindTexture(0, texA);
    gl.bindTexture(2, texB);
    gl.blendPremultiplied();
    glBindVertexArray(triangle.vertexArray);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // highestUnit is the highest texture unit bound through the bracket: units 0 and 2 give 2, and
    // restore resets it to -1.
    EXPECT_EQ(gl.highestUnit, 2);
    gl.restore();
    EXPECT_EQ(gl.highestUnit, -1);
    EXPECT_FALSE(gl.blendEnabled);
    const auto left = problems();
    EXPECT_TRUE(left.empty()) << left[0];
    glDeleteBuffers(1, &buffer);
    // Released twice on purpose: the second call must leave the vertex array name at 0 without
    // complaint.
    triangle.release();
    triangle.release();
    EXPECT_EQ(triangle.vertexArray, 0u);
}

// Every row of the state table: a host value unlike GL's initial one reads back as
// written, the frame sees the initial value of each row it needs, and restore puts
// every host value back.
TEST_F(GlStateTest, EveryRowOfTheTableComesBackAsTheHostLeftIt) {
    GLuint buffer = 0, vertexArray = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // 1024 bytes of storage give the ranged kUniformBinding1 row, with 256 and 64, room inside the
    // buffer.
    glBufferData(GL_ARRAY_BUFFER, 1024, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glGenVertexArrays(1, &vertexArray);
    fx::ShaderProgram program;
    // Built only so the kProgram row has a real program name to hold.
    ASSERT_TRUE(
        program.build("#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1); }\n", "host"));
    // GL names are unsigned, but GlStateValue stores them as int32_t.
    const auto name = [](GLuint n) { return int32_t(n); };
    fx::GlStateValue blendColor;
    // 0.25, 0.5, 0.75 and 1.0 make a blend colour unlike GL's initial all-zero one.
    for (int k = 0; k < 4; ++k)
        blendColor.f[k] = 0.25f * float(k + 1);
    struct Row {
        fx::GlStateRow row;
        fx::GlStateValue host;
    };
    // Packs up to four integers, with unused ones left at 0, e.g. v(8) for an alignment or v(1, 2,
    // 5, 3) for a viewport rectangle.
    const auto v = [](int32_t a, int32_t b = 0, int32_t c = 0, int32_t d = 0) {
        fx::GlStateValue value;
        value.i[0] = a;
        value.i[1] = b;
        value.i[2] = c;
        value.i[3] = d;
        return value;
    };
    // One host value per row, in table order, each different from the row's initial value, so a
    // row that is not saved or restored shows up.
    const Row rows[] = {
        {fx::kUnpackBuffer, v(name(buffer))},
        {fx::kUnpackAlignment, v(8)},
        {fx::kUnpackRowLength, v(7)},
        {fx::kUnpackSkipPixels, v(3)},
        {fx::kUnpackSkipRows, v(2)},
        {fx::kUnpackSkipImages, v(1)},
        {fx::kUnpackImageHeight, v(5)},
        {fx::kUnpackSwapBytes, v(1)},
        {fx::kUnpackLsbFirst, v(1)},
        {fx::kPackBuffer, v(name(buffer))},
        {fx::kPackAlignment, v(2)},
        {fx::kPackRowLength, v(9)},
        {fx::kPackSkipPixels, v(4)},
        {fx::kPackSkipRows, v(6)},
        {fx::kPackSkipImages, v(2)},
        {fx::kPackImageHeight, v(3)},
        {fx::kPackSwapBytes, v(1)},
        {fx::kPackLsbFirst, v(1)},
        {fx::kFramebuffers, v(name(output.framebuffer), 0)},
        {fx::kViewport, v(1, 2, 5, 3)},
        {fx::kScissorTest, v(1)},
        {fx::kScissorBox, v(1, 1, 3, 2)},
        {fx::kBlend, v(1)},
        {fx::kBlendFunc, v(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA)},
        {fx::kBlendEquation, v(GL_FUNC_SUBTRACT, GL_MAX)},
        {fx::kBlendColor, blendColor},
        {fx::kColorMask, v(1, 0, 1, 0)},
        {fx::kCullFace, v(1)},
        {fx::kCullFaceMode, v(GL_FRONT)},
        {fx::kFrontFace, v(GL_CW)},
        {fx::kPolygonMode, v(GL_LINE)},
        {fx::kDepthTest, v(1)},
        {fx::kDepthMask, v(0)},
        {fx::kDepthFunc, v(GL_GEQUAL)},
        {fx::kStencilTest, v(1)},
        {fx::kStencilWriteMask, v(15, 7)},
        {fx::kFramebufferSrgb, v(1)},
        {fx::kRasterizerDiscard, v(1)},
        {fx::kColorLogicOp, v(1)},
        {fx::kPolygonSmooth, v(1)},
        {fx::kSampleAlphaToCoverage, v(1)},
        {fx::kSampleCoverage, v(1)},
        {fx::kSampleMask, v(1)},
        {fx::kPrimitiveRestart, v(1)},
        {fx::kClipDistances, v(0x5)},
        {fx::kProvokingVertex, v(GL_FIRST_VERTEX_CONVENTION)},
        {fx::kProgram, v(name(program.id))},
        {fx::kVertexArray, v(name(vertexArray))},
        {fx::kArrayBuffer, v(name(buffer))},
        {fx::kUniformBinding0, v(name(buffer))},
        {fx::kUniformBinding1, v(name(buffer), 256, 64)},
        {fx::kUniformBuffer, v(name(buffer))},
        {fx::kActiveTexture, v(GL_TEXTURE3)},
    };
    // A new table row without an entry here fails at once instead of going untested.
    ASSERT_EQ(std::size(rows), size_t(fx::kGlStateRowCount)) << "a row without a host value";
    const fx::GlStateItem* items = fx::glStateItems();
    fx::GlStateSnapshot host;
    for (size_t r = 0; r < std::size(rows); ++r) {
        ASSERT_EQ(rows[r].row, int(r)) << "rows in table order";
        // A host value equal to the initial one could not tell a restored row from a reset one.
        ASSERT_NE(rows[r].host, items[r].initial) << items[r].name;
        // Each row is written with the table's own writer and recorded in the snapshot that the
        // later checks compare against.
        items[r].write(rows[r].host);
        host.values[r] = rows[r].host;
    }
    // A nonzero count here would mean GL rejected one of the host values.
    ASSERT_EQ(testsupport::drainGlErrors(), 0u);
    const auto expectRows = [&](const char* when, bool frame) {
        fx::GlStateSnapshot now;
        fx::readGlState(now);
        for (int r = 0; r < fx::kGlStateRowCount; ++r) {
            // Inside a frame, rows flagged frameNeedsInitial must read GL's initial value; every
            // other row, and every row outside a frame, must still hold the host's.
            const bool initial = frame && items[r].frameNeedsInitial;
            EXPECT_EQ(now.values[r], initial ? items[r].initial : host.values[r])
                << when << ": " << items[r].name;
        }
    };
    expectRows("as written", false);

    fx::FrameBracket gl;
    gl.beginFrame(output.framebuffer);
    expectRows("in the frame", true);
    // Uses texture unit 1, both blend modes and the host target before restore, so restore has
    // used state to undo.
    gl.bindTexture(1, texA);
    gl.blendPremultiplied();
    gl.blendMax();
    gl.bindHostTarget(8, 4);
    gl.restore();
    expectRows("after restore", false);
    EXPECT_EQ(testsupport::drainGlErrors(), 0u);

    // Writes back every initial value, then re-applies the fixture's framebuffer and viewport and
    // all-ones stencil write masks on both faces before problems() checks the baseline.
    for (int r = 0; r < fx::kGlStateRowCount; ++r)
        items[r].write(items[r].initial);
    glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
    glViewport(0, 0, 8, 4);
    glStencilMaskSeparate(GL_FRONT, ~0u);
    glStencilMaskSeparate(GL_BACK, ~0u);
    program.release();
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(1, &buffer);
    const auto left = problems();
    EXPECT_TRUE(left.empty()) << left[0];
}

TEST_F(GlStateTest, HostBlendingStaysOutOfTheFrameAndComesBack) {
    fx::FrameBracket gl;
    glEnable(GL_BLEND); // the host's own choice
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    gl.beginFrame(output.framebuffer);
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "the frame starts without the host's blending";
    gl.blendPremultiplied();
    // blendOff after blendPremultiplied shows that the bracket turns blending off inside the
    // frame; restore must still bring back the host's enable with GL_SRC_ALPHA and GL_ONE.
    gl.blendOff();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    gl.restore();
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "the host's blending is back";
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE);
    // Undoes the host's blending so the fixture check ends clean.
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    const auto left = problems();
    EXPECT_TRUE(left.empty()) << left[0];
}

TEST_F(GlStateTest, FullscreenTriangleCoversEveryPixelWithPixelCentreUV) {
    const char* fragment = R"glsl(#version 410 core
in vec2 vUV;
out vec4 fragColor;
void main() { fragColor = vec4(vUV, 0.5, 1.0); }
)glsl";
    // Compile status is not read; a shader that fails shows up in the link check below.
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

    // A float target keeps the UVs exact, and clearing it to -1 makes any pixel the triangle
    // misses fail the 0.5 blue check.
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
            // Pixel centres: x = 0 gives 0.5 / 8 = 0.0625 and x = 7 gives 0.9375; y divides by the
            // height 4, giving 0.125 to 0.875.
            EXPECT_NEAR(p[0], (x + 0.5f) / 8.0f, 1e-5) << x << "," << y;
            EXPECT_NEAR(p[1], (y + 0.5f) / 4.0f, 1e-5) << x << "," << y;
            EXPECT_EQ(p[2], 0.5f) << "every pixel drawn";
        }
    gl.restore();
    triangle.release();
    // fbo was bound before beginFrame, so restore leaves it bound; the fixture's framebuffer has
    // to be bound again by hand.
    glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &rgba32f);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
}

TEST(GlLookup, ErrorMarkersFallBackAndRealNamesResolve) {
    // Kept static so the captureless callback lambdas can reach them.
    static int fallbackCalls;
    // Primary results 0 to 3 and -1 count as failed lookups, so the fallback runs once and its
    // 0x2000 is returned; 4 and 0x1000 pass through untouched.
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
    // With the primary returning null and no fallback given, the result is null and the null
    // fallback is not called.
    EXPECT_EQ(fx::lookupWithFallback(
                  "x", [](const char*) -> void* { return nullptr; }, nullptr),
              nullptr);

    // The real lookups below need a current context.
    ASSERT_TRUE(testsupport::ensureGlContext());
    EXPECT_NE(fx::lookupGlFunction("glGenVertexArrays"), nullptr);
    EXPECT_NE(fx::lookupGlFunction("glBindTexture"), nullptr) << "a 1.1 name resolves too";
    // loadGlFunctions returns 0 here, and glLoadResult reports the same value afterwards.
    EXPECT_EQ(fx::loadGlFunctions(), 0);
    EXPECT_EQ(fx::glLoadResult(), 0);
}

} // namespace
