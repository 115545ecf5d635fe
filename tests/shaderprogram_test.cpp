/*
 * Tests the shader building blocks. expandShaderChunks substitutes //#include marker lines, and
 * fx::ShaderProgram builds programs, logs failures and caches uniform locations. GLSL helpers from
 * the common, key and msdf chunks are run on the GPU. ShaderProgramTest replaces the fxgl_ entry
 * points for glCompileShader and glGetUniformLocation with counting wrappers in SetUp and restores
 * them in TearDown, so a test can assert how many GL calls a build or lookup made. GpuFormulaTest
 * draws a fullscreen triangle into a small float RenderTarget between FrameBracket beginFrame and
 * restore, then reads the texels back and compares them with values computed on the CPU.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "effect/Keys.h"
#include "fx/gl/Gl.h"
#include "fx/gl/FrameBracket.h"
#include "fx/gl/FullscreenTriangle.h"
#include "fx/gl/GlTexture.h"
#include "fx/gl/RenderTarget.h"
#include "fx/gl/ShaderChunks.h"
#include "fx/Log.h"
#include "fx/gl/ShaderProgram.h"
#include "fx/text/GlyphBatch.h"
#include "support/GlTest.h"
#include "support/PosterModel.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Each marker line becomes its chunk's text; the rest of the source, newlines included, stays.
TEST(Includes, MarkerLinesBecomeTheirChunks) {
    // Chunk b has its third field set; the failure cases show that a marker for such a chunk must
    // be present.
    const std::vector<fx::ShaderChunk> chunks = {{"a", "A1\nA2"}, {"b", "B", true}};
    struct Case {
        const char* source;
        fx::OtherMarkers others;
        const char* expanded;
    };
    // The rows show that a CRLF after a marker becomes a plain newline and trailing spaces after
    // the name are dropped. Comment text that only resembles a marker is left alone, and under
    // Keep an unknown marker stays as written.
    const Case cases[] = {
        {"#version 410 core\n//#include a\n//#include b\nvoid main() {}\n",
         fx::OtherMarkers::Refuse, "#version 410 core\nA1\nA2\nB\nvoid main() {}\n"},
        {"//#include b\r\nx", fx::OtherMarkers::Refuse, "B\nx"},
        {"//#include b  ", fx::OtherMarkers::Refuse, "B"},
        {"x // include a\n//#include b\n", fx::OtherMarkers::Refuse, "x // include a\nB\n"},
        {"//#include later\n//#include b\n", fx::OtherMarkers::Keep, "//#include later\nB\n"},
    };
    for (const Case& c : cases) {
        std::string text = c.source, error;
        EXPECT_TRUE(fx::expandShaderChunks(text, chunks, c.others, error)) << c.source;
        EXPECT_EQ(text, c.expanded) << c.source;
    }
}

// A marker twice, a required one absent or a marker nobody expands fails, and says which.
TEST(Includes, BadMarkersFailWithTheirReason) {
    const std::vector<fx::ShaderChunk> chunks = {{"a", "A"}, {"b", "B", true}};
    struct Case {
        const char* source;
        fx::OtherMarkers others;
        const char* error;
    };
    // Duplicates fail for both chunks. A missing b fails even under Keep. Refuse rejects unknown
    // names, including a known name followed by more words.
    const Case cases[] = {
        {"//#include a\n//#include b\n//#include a\n", fx::OtherMarkers::Keep,
         "marker \"//#include a\" appears more than once"},
        {"//#include b\n//#include b\n", fx::OtherMarkers::Keep,
         "marker \"//#include b\" appears more than once"},
        {"//#include a\n", fx::OtherMarkers::Keep, "marker \"//#include b\" is missing"},
        {"//#include b\n//#include tabels\n", fx::OtherMarkers::Refuse,
         "marker \"//#include tabels\" names no chunk"},
        {"//#include b tail\n", fx::OtherMarkers::Refuse,
         "marker \"//#include b tail\" names no chunk"},
    };
    for (const Case& c : cases) {
        std::string text = c.source, error;
        EXPECT_FALSE(fx::expandShaderChunks(text, chunks, c.others, error)) << c.source;
        EXPECT_EQ(error, c.error);
    }
}

TEST(Includes, CommonChunkIsFramedByItsCommentLines) {
    const std::string chunk = fx::kCommonChunk;
    // rfind from position 0 checks that the chunk begins with a newline and then its header line.
    EXPECT_EQ(chunk.rfind("\n// ---- Wem FX common GLSL ----\n", 0), 0u);
    EXPECT_NE(chunk.find("// ---- end common ----"), std::string::npos);
}

// Counts calls that pass through the entry-point table, then forwards them.
int gCompileCalls = 0;
// Holds the real entry point saved in SetUp; the wrapper forwards every call to it.
PFNGLCOMPILESHADERPROC gRealCompile = nullptr;
void APIENTRY countingCompile(GLuint shader) {
    ++gCompileCalls;
    gRealCompile(shader);
}
int gLocationQueries = 0;
// Holds the real lookup entry point; each query through the wrapper is counted, then forwarded.
PFNGLGETUNIFORMLOCATIONPROC gRealLocation = nullptr;
GLint APIENTRY countingLocation(GLuint program, const GLchar* name) {
    ++gLocationQueries;
    return gRealLocation(program, name);
}

// A valid fragment stage with a single uniform, uTint, used for the cache test and as a working
// stage.
const char* const kPlainFragment = R"glsl(#version 410 core
in vec2 vUV;
uniform vec4 uTint;
out vec4 fragColor;
void main() {
    fragColor = uTint * vec4(vUV, 0.0, 1.0);
}
)glsl";

class ShaderProgramTest : public testsupport::GlTest {
  protected:
    // GlTest::SetUp runs first, so the fxgl_ pointers hold the real entry points by the time they
    // are saved.
    void SetUp() override {
        GlTest::SetUp();
        gRealCompile = fxgl_glCompileShader;
        gRealLocation = fxgl_glGetUniformLocation;
        fxgl_glCompileShader = countingCompile;
        fxgl_glGetUniformLocation = countingLocation;
        gCompileCalls = 0;
        gLocationQueries = 0;
    }
    // Puts the real entry points back before release, so later tests call GL directly.
    void TearDown() override {
        fxgl_glCompileShader = gRealCompile;
        fxgl_glGetUniformLocation = gRealLocation;
        program.release();
    }
    fx::ShaderProgram program;
};

TEST_F(ShaderProgramTest, FailuresWriteOneMessageWithTheLog) {
    struct Case {
        const char* fragment;
        const char* vertex;
        const char* name;
        fx::LogItem item;
        int compiles;
    };
    const char* badFragment = "#version 410 core\nout vec4 fragColor;\nvoid main() { oops }\n";
    const char* unlinked = "#version 410 core\nout vec4 fragColor;\nfloat missing();\n"
                           "void main() { fragColor = vec4(missing()); }\n";
    const char* badVertex = "#version 410 core\nvoid main() { gl_Position = nope; }\n";
    // The compile counts show that the vertex stage compiles first. A bad vertex stage stops after
    // one compile, a link failure follows two compiles, and an unexpanded marker compiles nothing.
    const Case cases[] = {
        {badFragment, nullptr, "bn_frag", fx::LogItem::ShaderFailed, 2},
        {kPlainFragment, badVertex, "bn_vert", fx::LogItem::ShaderFailed, 1}, // fragment never
        {badFragment, nullptr, nullptr, fx::LogItem::ShaderFailed, 2},
        {unlinked, nullptr, "bn_link", fx::LogItem::LinkFailed, 2},
        {"//#include nothing\n", nullptr, "bn_marker", fx::LogItem::ShaderFailed, 0},
    };
    for (const Case& c : cases) {
        gCompileCalls = 0;
        CaptureStderr();
        EXPECT_FALSE(program.build(c.fragment, c.name, c.vertex));
        const std::string err = GetCapturedStderr();
        EXPECT_EQ(program.id, 0u);
        EXPECT_FALSE(program.error.empty());
        EXPECT_EQ(gCompileCalls, c.compiles);
        // stderr must hold exactly one logText message, naming "?" when no name was given and
        // carrying program.error.
        EXPECT_EQ(err, fx::logText(c.item, {c.name ? c.name : "?", program.error}));
        EXPECT_EQ(testsupport::drainGlErrors(), 0u);
    }
}

// error keeps only the latest failure's log, and a successful build empties it.
TEST_F(ShaderProgramTest, LogOfTheLastFailureOnly) {
    CaptureStderr();
    EXPECT_FALSE(program.build("#version 410 core\nvoid main() { first_error }\n", "a"));
    EXPECT_FALSE(program.build("#version 410 core\nvoid main() { second_fault }\n", "b"));
    GetCapturedStderr();
    EXPECT_EQ(program.error.find("first_error"), std::string::npos);
    EXPECT_TRUE(program.build(kPlainFragment, "ok"));
    EXPECT_TRUE(program.error.empty());
}

// Each name, found or not, costs one glGetUniformLocation per build, because -1 answers are cached
// too. A rebuild empties the cache, and after release lookups return -1 without querying.
TEST_F(ShaderProgramTest, UniformCacheQueriesGlOncePerNamePerBuild) {
    ASSERT_TRUE(program.build(kPlainFragment, "bn_plain"));
    const int32_t tint = program.uniformLocation("uTint");
    EXPECT_GE(tint, 0);
    EXPECT_EQ(program.uniformLocation("uTint"), tint);
    EXPECT_EQ(program.uniformLocation("uAbsent"), -1);
    EXPECT_EQ(program.uniformLocation("uAbsent"), -1);
    EXPECT_EQ(gLocationQueries, 2);

    ASSERT_TRUE(program.build(kPlainFragment, "bn_plain")); // a new program, a new cache
    EXPECT_EQ(program.uniformLocation("uTint"), tint);
    EXPECT_EQ(gLocationQueries, 3);

    program.release();
    EXPECT_EQ(program.uniformLocation("uTint"), -1);
    EXPECT_EQ(gLocationQueries, 3); // nothing to ask without a program
}

// Renders one texel with a fragment shader that writes `expression` into fragColor.
class GpuFormulaTest : public testsupport::GlTest {
  protected:
    // A 1 x 1 RGBA32F target keeps shader outputs unclamped and at float precision for readback.
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(target.create(1, 1, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE));
        ASSERT_TRUE(triangle.create());
    }
    void TearDown() override {
        state.restore();
        triangle.release();
        program.release();
        target.release();
    }
    // Wraps the uniforms and a vec4 expression into a fragment shader that pulls in the common
    // chunk. With no vertex source, build uses its default vertex stage, which feeds vUV.
    void buildWith(const std::string& uniforms, const std::string& expression) {
        const std::string source =
            "#version 410 core\n//#include common\n" + uniforms +
            "\nout vec4 fragColor;\nvoid main() {\n    fragColor = " + expression + ";\n}\n";
        ASSERT_TRUE(program.build(source.c_str(), "bn_formula")) << program.error;
    }
    // One whole frame: bind the target, draw, read the single texel as floats, then restore state.
    std::array<float, 4> render() {
        state.beginFrame(0);
        state.bindTarget(target);
        program.use();
        triangle.draw();
        std::array<float, 4> out{};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, out.data());
        state.restore();
        return out;
    }
    fx::RenderTarget target;
    fx::FrameBracket state;
    fx::FullscreenTriangle triangle;
    fx::ShaderProgram program;
};

struct Pixel {
    float r, g, b, a; // premultiplied
};

// For each mode, the shader gets the key defines and the key-source functions keySourceOf picks.
// keyedMatte's result lands in red and is compared with testsupport::matteOf to within 2e-4.
TEST_F(GpuFormulaTest, MatteOfMatchesTheFormulas) {
    struct Case {
        Pixel pm;
        int mode;
        float thr, soft;
    };
    // Opaque greys of 0.49 and 0.51 sit either side of a hard 0.5 bright threshold with zero
    // softness.
    const float grey49 = 0.49f, grey51 = 0.51f;
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f, 0.0f}, blazonet::kWholePicture, 0.5f, 0.1f}, // ignores alpha
        {{0.2f, 0.1f, 0.3f, 0.6f}, blazonet::kInputAlphaKey, 0.5f, 0.1f},
        {{0.2f, 0.1f, 0.3f, 0.6f}, 9, 0.5f, 0.1f}, // unknown key acts as input alpha
        {{grey49, grey49, grey49, 1.0f}, blazonet::kBrightKey, 0.5f, 0.0f},
        {{grey51, grey51, grey51, 1.0f}, blazonet::kBrightKey, 0.5f, 0.0f},
        {{0.25f, 0.2f, 0.15f, 0.5f}, blazonet::kBrightKey, 0.4f, 0.2f}, // soft band, premultiplied
        {{0.25f, 0.2f, 0.15f, 0.5f}, blazonet::kDarkKey, 0.4f, 0.2f},
        {{0.1f, 0.55f, 0.2f, 0.8f}, blazonet::kGreenScreenKey, 0.3f, 0.4f},
        {{0.1f, 0.2f, 0.65f, 0.9f}, blazonet::kBlueScreenKey, 0.3f, 0.4f},
        {{0.5f, 0.2f, 0.1f, 0.9f}, blazonet::kGreenScreenKey, 0.3f, 0.4f}, // no green excess
    };
    for (const Case& c : cases) {
        // The key's functions as its programs have them.
        buildWith(blazonet::keyDefinesGlsl() +
                      blazonet::keySourceGlsl(blazonet::keySourceOf(c.mode)) +
                      "uniform vec4 uPm; uniform float uThr; uniform float uSoft;",
                  "vec4(keyedMatte(uPm, uThr, uSoft, vec4(0.0)))");
        program.use();
        glUniform4f(program.uniformLocation("uPm"), c.pm.r, c.pm.g, c.pm.b, c.pm.a);
        glUniform1f(program.uniformLocation("uThr"), c.thr);
        glUniform1f(program.uniformLocation("uSoft"), c.soft);
        const float expected =
            testsupport::matteOf({c.pm.r, c.pm.g, c.pm.b, c.pm.a}, c.mode, c.thr, c.soft);
        EXPECT_NEAR(render()[0], expected, 2e-4f) << "mode " << c.mode << " pm " << c.pm.r << ","
                                                  << c.pm.g << "," << c.pm.b << "," << c.pm.a;
        program.use();
    }
    EXPECT_EQ(testsupport::drainGlErrors(), 0u);
}

// One program covers both helpers: a negative w selects median3 of xyz, and any other value
// selects unpremul.
TEST_F(GpuFormulaTest, UnpremulAndMedian3MatchTheFormulas) {
    buildWith("uniform vec4 uIn;", "uIn.w < 0.0 ? vec4(median3(uIn.xyz)) : unpremul(uIn)");
    struct Case {
        Pixel in;
        std::array<float, 4> expected;
    };
    // Alpha 1e-5 gives all zero, alpha included, while 2e-5 still divides; for example, 1e-5 /
    // 2e-5 = 0.5.
    const Case cases[] = {
        {{0.2f, 0.3f, 0.1f, 0.5f}, {0.4f, 0.6f, 0.2f, 0.5f}},
        {{0.3f, 0.3f, 0.3f, 1e-5f}, {0.0f, 0.0f, 0.0f, 0.0f}},
        {{2e-5f, 1e-5f, 2e-5f, 2e-5f}, {1.0f, 0.5f, 1.0f, 2e-5f}},
        {{0.2f, 0.9f, 0.5f, -1.0f}, {0.5f, 0.5f, 0.5f, 0.5f}}, // median3
        {{0.9f, 0.5f, 0.2f, -1.0f}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {{0.5f, 0.2f, 0.9f, -1.0f}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {{0.1f, 0.1f, 0.7f, -1.0f}, {0.1f, 0.1f, 0.1f, 0.1f}},
    };
    for (const Case& c : cases) {
        program.use();
        glUniform4f(program.uniformLocation("uIn"), c.in.r, c.in.g, c.in.b, c.in.a);
        const std::array<float, 4> got = render();
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(got[i], c.expected[i], 1e-5f)
                << "input " << c.in.r << "," << c.in.g << "," << c.in.b << "," << c.in.a;
        }
    }
}

// Recreating the target replaces the 1 x 1 from SetUp. Texel (0, 0) has its centre at (0.5 / 4,
// 0.5 / 2), so vUV spans 0 to 1 across the target and is sampled at texel centres.
TEST_F(GpuFormulaTest, FullscreenVertexStageFeedsVUV) {
    ASSERT_TRUE(target.create(4, 2, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE));
    buildWith("in vec2 vUV;", "vec4(vUV, 0.0, 1.0)");
    state.beginFrame(0);
    state.bindTarget(target);
    program.use();
    triangle.draw();
    float texel[4] = {};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, texel);
    EXPECT_NEAR(texel[0], 0.5f / 4, 1e-6f);
    EXPECT_NEAR(texel[1], 0.5f / 2, 1e-6f);
}

// The msdf chunk must compile and link with fx::kGlyphVertexShader, leaving uPxRange and uViewport
// active.
TEST_F(GpuFormulaTest, WordProgramChunksCompileWithTheGlyphVertexStage) {
    const std::string fragment = R"glsl(#version 410 core
//#include common
//#include msdf
in vec2 vAtlas;
in vec4 vB;
out vec4 fragColor;
void main() {
    fragColor = vec4(msdfCoverage(vAtlas, 0.0) * vB.x);
}
)glsl";
    EXPECT_TRUE(program.build(fragment.c_str(), "bn_word", fx::kGlyphVertexShader))
        << program.error;
    EXPECT_GE(program.uniformLocation("uPxRange"), 0);
    EXPECT_GE(program.uniformLocation("uViewport"), 0);
}

// One atlas texel of constant value seen through uv = vUV * uUvScale on a 16 x 16 target:
// the screen range is uPxRange / 64 * 16 / uUvScale pixels. Biasing by minus the median
// distance makes the median read 0.5 and the true distance read 0 or 1.
TEST_F(GpuFormulaTest, MsdfCoverageTrustsAlphaOnlyBeyondAPixelOrATexel) {
    const std::string fragment = R"glsl(#version 410 core
//#include common
//#include msdf
in vec2 vUV;
uniform float uUvScale;
uniform float uBias;
out vec4 fragColor;
void main() {
    fragColor = vec4(msdfCoverage(vUV * uUvScale, uBias));
}
)glsl";
    ASSERT_TRUE(target.create(16, 16, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE));
    ASSERT_TRUE(program.build(fragment.c_str(), "bn_msdf")) << program.error;
    struct Case {
        float uvScale; // 1/16: 40 px range, one texel 4 px; 1: 2.5 px range
        int median, alpha;
        bool medianKept;
    };
    const Case cases[] = {
        {1.0f / 16, 140, 125, true},  // 2.35 px apart, within one magnified texel
        {1.0f / 16, 150, 110, false}, // 6.27 px apart
        {1.0f, 160, 100, true},       // 0.59 px apart
        {1.0f, 200, 50, false},       // 1.47 px apart
    };
    for (const Case& c : cases) {
        // median3 of (median, 255, 0) is the red value, so red sets the median distance and alpha
        // sets the alpha distance.
        const unsigned char texel[4] = {static_cast<unsigned char>(c.median), 255, 0,
                                        static_cast<unsigned char>(c.alpha)};
        fx::GlTexture atlas;
        ASSERT_TRUE(atlas.create(1, 1, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE, texel, GL_RGBA,
                                 GL_UNSIGNED_BYTE, false));
        const float spr = 10.0f / 64.0f * 16.0f / c.uvScale;
        // sd is the median's signed distance in pixels: median 140 at a 40 px range gives (140 /
        // 255 - 0.5) * 40 ≈ 1.96. Biasing by -1.96 moves the median to coverage 0.5.
        const float sd = (c.median / 255.0f - 0.5f) * spr;
        state.beginFrame(0);
        state.bindTarget(target);
        program.use();
        // The atlas goes on unit 0, which uAtlas then names.
        state.bindTexture(0, atlas.id);
        glUniform1i(program.uniformLocation("uAtlas"), 0);
        glUniform2f(program.uniformLocation("uAtlasSize"), 64.0f, 64.0f);
        glUniform1f(program.uniformLocation("uPxRange"), 10.0f);
        glUniform1f(program.uniformLocation("uUvScale"), c.uvScale);
        glUniform1f(program.uniformLocation("uBias"), -sd);
        triangle.draw();
        float out[4] = {};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
        // Reads the centre texel (8, 8) of the 16 x 16 target.
        glReadPixels(8, 8, 1, 1, GL_RGBA, GL_FLOAT, out);
        state.restore();
        atlas.release();
        // When alpha is used instead of the median, its distance lies below the median's by 6.27
        // or 1.47 px, so the biased coverage drops to 0.
        if (c.medianKept) {
            EXPECT_NEAR(out[0], 0.5f, 1e-3f) << c.median << "/" << c.alpha;
        } else {
            EXPECT_EQ(out[0], 0.0f) << c.median << "/" << c.alpha;
        }
    }
}

} // namespace
