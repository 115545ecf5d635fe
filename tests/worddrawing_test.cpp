// The word renderer on a real GL context: programs, fonts, and where the ink lands,
// measured from rendered pixels against the placement rules.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "effect/WordDrawing.h"
#include "fx/gl/Gl.h"
#include "fx/gl/RenderTarget.h"
#include "fx/text/EmbeddedFont.h"
#include "support/GlTest.h"
#include "word/InkMeasure.h"

namespace {

using namespace wordtest;
using blazonet::Word;
using blazonet::WordStyle;

constexpr int32_t kInterBlack = 1; // upright, flat-ended capitals: clean edges to measure
constexpr int32_t kLeagueGothic = 3;
constexpr float kAtlasPxPerEm = 64.0f;

/// Red carries coverage, green and blue fixed fractions of it.
const fx::Rgb kProbeColor{1.0f, 0.5f, 0.25f};

WordStyle probeStyle(int layout, int motion) {
    WordStyle style = blazonet::wordStyleOf(blazonet::defaultSettings());
    style.layout = layout;
    style.motion = motion;
    style.color = kProbeColor;
    return style;
}

class WordDrawingTest : public testsupport::GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(words.buildProgram()) << words.program.program.error;
        ASSERT_TRUE(words.createBatch());
    }
    void TearDown() override {
        words.release();
        EXPECT_EQ(testsupport::drainGlErrors(), 0u);
    }

    /// Clears a width x height target to opaque black and draws the word of `step` into it
    /// as the pipeline does; `inspect` runs before the frame's GL state is put back.
    template <typename Inspect>
    Image render(int width, int height, const std::vector<Word>& list, int32_t step, float stepTime,
                 const WordStyle& style, Inspect&& inspect) {
        fx::RenderTarget target;
        EXPECT_TRUE(target.create(width, height, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE));
        fx::FrameBracket gl;
        gl.beginFrame(target.framebuffer);
        gl.bindHostTarget(width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        fx::FrameContext frame;
        frame.outputWidth = width;
        frame.outputHeight = height;
        words.drawWord(gl, frame, list, step, stepTime, style);
        inspect(gl);
        Image image(width, height);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
        gl.restore();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        target.release();
        return image;
    }
    Image render(int width, int height, const std::vector<Word>& list, int32_t step, float stepTime,
                 const WordStyle& style) {
        return render(width, height, list, step, stepTime, style, [](fx::FrameBracket&) {});
    }

    /// Ink box of `word` in em from the loaded font.
    blazonet::InkBox ink(const Word& word) const {
        blazonet::InkBox box{};
        EXPECT_TRUE(words.atlas.inkBounds(word, 0.0f, box.minX, box.minY, box.maxX, box.maxY));
        return box;
    }

    blazonet::WordRenderer words;
};

GLint integer(GLenum which) {
    GLint value = -1;
    glGetIntegerv(which, &value);
    return value;
}

} // namespace

namespace {

const std::vector<Word> kHit = {U"HIT"};

TEST_F(WordDrawingTest, DrawsPremultipliedColourAndLeavesTheWordStateBound) {
    words.syncFont(kInterBlack);
    ASSERT_TRUE(words.canDraw());
    const WordStyle style = probeStyle(blazonet::kLayoutCenter, blazonet::kMotionStatic);
    const Image image = render(320, 180, kHit, 0, 1.0f, style, [&](fx::FrameBracket& gl) {
        EXPECT_TRUE(gl.blendEnabled);
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_ONE);
        EXPECT_EQ(integer(GL_BLEND_SRC_ALPHA), GL_ONE);
        EXPECT_EQ(integer(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_EQ(integer(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_EQ(integer(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
        EXPECT_EQ(integer(GL_CURRENT_PROGRAM), static_cast<GLint>(words.program.program.id));
        EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
        EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(words.atlas.texture));
        EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(words.batch.vertexArray));
        EXPECT_EQ(gl.highestUnit, 0);
    });
    // Over opaque black each pixel is (c, c/2, c/4, 1) for coverage c.
    int full = 0, edge = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const int r = image.at(x, y)[0];
            ASSERT_NEAR(image.at(x, y)[1], r * 0.5f, 1.0f) << x << "," << y;
            ASSERT_NEAR(image.at(x, y)[2], r * 0.25f, 1.0f) << x << "," << y;
            ASSERT_EQ(image.at(x, y)[3], 255) << x << "," << y;
            if (r == 255) ++full;
            if (r > 0 && r < 255) ++edge;
        }
    }
    EXPECT_GT(full, 300);
    EXPECT_GT(edge, 50);
}

TEST_F(WordDrawingTest, WordWithoutInkDrawsNothingAndTouchesNoState) {
    words.syncFont(kInterBlack);
    const WordStyle style = probeStyle(blazonet::kLayoutCenter, blazonet::kMotionStatic);
    const auto untouched = [](fx::FrameBracket& gl) {
        EXPECT_FALSE(gl.blendEnabled);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_EQ(gl.highestUnit, -1);
        EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
        EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
        EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), 0);
    };
    EXPECT_TRUE(blank(render(160, 90, {U"   "}, 0, 1.0f, style, untouched)));
    EXPECT_TRUE(blank(render(160, 90, {U"\u00A0"}, 0, 1.0f, style, untouched)));
    EXPECT_TRUE(blank(render(160, 90, {}, 0, 1.0f, style, untouched)));
    // Step 4 of three words is the second one; step -1 the third (a space): nothing drawn.
    EXPECT_FALSE(blank(render(160, 90, {U" ", U"HIT", U" "}, 4, 1.0f, style)));
    EXPECT_TRUE(blank(render(160, 90, {U" ", U"HIT", U" "}, -1, 1.0f, style, untouched)));

    // An empty output has nowhere to put the word.
    fx::FrameBracket gl;
    fx::FrameContext empty;
    words.drawWord(gl, empty, kHit, 0, 1.0f, style);
    untouched(gl);
}

// 640 x 360, "Word Size" 0.12, "Word Width" 1.6, "Word Y" 0.13: capitals 43.2 px tall on a
// baseline 46.8 px up.
struct PixelLayoutCase {
    const char* name;
    int layout; // "Word Layout"
    int32_t step;
    float wordX;
    int placedAs; // the layout the step resolves to
};

const PixelLayoutCase kPixelLayouts[] = {
    {"left", blazonet::kLayoutLeft, 0, 0.1f, blazonet::kLayoutLeft},
    {"right", blazonet::kLayoutRight, 0, -0.1f, blazonet::kLayoutRight},
    {"center shifted", blazonet::kLayoutCenter, 0, 0.2f, blazonet::kLayoutCenter},
    {"fill width", blazonet::kLayoutFillWidth, 0, 0.0f, blazonet::kLayoutFillWidth},
    {"auto vary step 7", blazonet::kLayoutAutoVary, 7, 0.1f, blazonet::kLayoutCenter},
    {"auto vary step -1", blazonet::kLayoutAutoVary, -1, 0.0f, blazonet::kLayoutFillWidth},
};

TEST_F(WordDrawingTest, InkBoxLandsWhereEachLayoutPutsIt) {
    words.syncFont(kInterBlack);
    const float W = 640.0f, H = 360.0f, K = 1.6f, t = 0.13f * H;
    const blazonet::InkBox box = ink(U"HIT");
    const float inkEm = box.maxX - box.minX;
    const float sizeScale = std::min(W, H) * 0.12f / words.atlas.capHeight;
    for (const PixelLayoutCase& c : kPixelLayouts) {
        WordStyle style = probeStyle(c.layout, blazonet::kMotionStatic);
        style.x = c.wordX;
        const Box m = measureInk(render(640, 360, kHit, c.step, 1.0f, style));

        float s = sizeScale;
        if (c.placedAs == blazonet::kLayoutFillWidth) {
            s = std::min(1.9f * s, std::max(1.08f * W / (inkEm * K), s));
        }
        const float u = inkEm * s * K;
        float left = (W - u) * 0.5f;
        if (c.placedAs == blazonet::kLayoutLeft) left = -0.02f * W;
        if (c.placedAs == blazonet::kLayoutRight) left = 1.02f * W - u;
        left += c.wordX * W;

        // The ink box may exceed the outline by up to one atlas texel per side.
        const float tolX = s * K / kAtlasPxPerEm + 0.75f;
        const float tolY = s / kAtlasPxPerEm + 0.75f;
        EXPECT_NEAR(m.left, left, tolX) << c.name;
        EXPECT_NEAR(m.right, left + u, tolX) << c.name;
        EXPECT_NEAR(m.bottom, t, tolY) << c.name; // H, I and T stand on the baseline
        EXPECT_NEAR(m.top, t + box.maxY * s, tolY) << c.name;
        // Capitals are "Word Size" of the shorter side tall (more when filling the width).
        EXPECT_NEAR(m.top - m.bottom, 0.12f * H * s / sizeScale, tolY) << c.name;
    }
}

TEST_F(WordDrawingTest, PopStartsAQuarterLargerAboutTheInkMiddleAtHalfCapHeight) {
    words.syncFont(kInterBlack);
    const WordStyle pop = probeStyle(blazonet::kLayoutCenter, blazonet::kMotionPop);
    const Box rest = measureInk(render(640, 360, kHit, 2, 0.5f, pop));
    const Box start = measureInk(render(640, 360, kHit, 2, 0.0f, pop));
    const float px = 320.0f;                          // centred ink
    const float py = 0.13f * 360.0f + 0.12f * 180.0f; // baseline plus half the cap height
    const float tol = 1.0f;
    EXPECT_NEAR(start.left, px + (rest.left - px) * 1.25f, tol);
    EXPECT_NEAR(start.right, px + (rest.right - px) * 1.25f, tol);
    EXPECT_NEAR(start.bottom, py + (rest.bottom - py) * 1.25f, tol);
    EXPECT_NEAR(start.top, py + (rest.top - py) * 1.25f, tol);
}

TEST_F(WordDrawingTest, WipeRevealsTheInkFromItsLeftEdge) {
    words.syncFont(kInterBlack);
    const WordStyle wipe = probeStyle(blazonet::kLayoutCenter, blazonet::kMotionWipe);
    const WordStyle still = probeStyle(blazonet::kLayoutCenter, blazonet::kMotionStatic);
    EXPECT_TRUE(blank(render(640, 360, kHit, 0, 0.0f, wipe)));

    const Image full = render(640, 360, kHit, 0, 1.0f, still);
    EXPECT_EQ(render(640, 360, kHit, 0, 0.16f, wipe).rgba, full.rgba);

    // Half way in progress (1 - (1 - p)^3 = 0.5) the edge is at the middle of the ink.
    const float halfTime = 0.16f * (1.0f - std::cbrt(0.5f));
    const Image half = render(640, 360, kHit, 0, halfTime, wipe);
    const Box ink = measureInk(full);
    const float edge = 0.5f * (ink.left + ink.right);
    int compared = 0;
    for (int y = 0; y < 360; ++y) {
        for (int x = 0; x < 640; ++x) {
            const float centre = x + 0.5f;
            if (centre < edge - 2.0f) {
                ASSERT_EQ(half.at(x, y)[0], full.at(x, y)[0]) << x << "," << y;
                compared += full.at(x, y)[0] > 0;
            } else if (centre > edge + 2.0f) {
                ASSERT_EQ(half.at(x, y)[0], 0) << x << "," << y;
            }
        }
    }
    EXPECT_GT(compared, 200);
}

} // namespace

namespace {

int chosenLoads = 0;
const fx::EmbeddedFont& countedFontData(int32_t index) {
    ++chosenLoads;
    return fx::fontData(index);
}

// A record whose PNG cannot be decoded, with the real font's tables.
const unsigned char kNotAPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};

fx::EmbeddedFont withCorruptPng(const fx::EmbeddedFont& font) {
    fx::EmbeddedFont broken = font;
    broken.png = kNotAPng;
    broken.pngSize = sizeof(kNotAPng);
    return broken;
}

const fx::EmbeddedFont& corruptInterBlack(int32_t index) {
    static const fx::EmbeddedFont broken = withCorruptPng(fx::fontData(kInterBlack));
    return index == kInterBlack ? broken : fx::fontData(index);
}

const fx::EmbeddedFont& corruptFallback() {
    static const fx::EmbeddedFont broken = withCorruptPng(fx::fallbackFont());
    return broken;
}

class WordFontTest : public WordDrawingTest {
  protected:
    /// Ink width in pixels that a centred static "HIT" must have with the loaded font.
    float expectedHitWidth() const {
        const blazonet::InkBox box = ink(U"HIT");
        return (box.maxX - box.minX) * 0.12f * 360.0f / words.atlas.capHeight * 1.6f;
    }
    float tolX() const { return 0.12f * 360.0f / words.atlas.capHeight * 1.6f / 64.0f + 1.5f; }
    Box drawHit() {
        return measureInk(render(640, 360, kHit, 0, 1.0f,
                                 probeStyle(blazonet::kLayoutCenter, blazonet::kMotionStatic)));
    }
};

TEST_F(WordFontTest, FontChangeReloadsOnlyWhenTheIndexChanges) {
    chosenLoads = 0;
    words.fontRecordsForTesting.chosen = &countedFontData;
    words.syncFont(kInterBlack);
    ASSERT_TRUE(words.canDraw());
    EXPECT_EQ(chosenLoads, 1);
    EXPECT_EQ(words.atlas.glyphs, fx::fontData(kInterBlack).glyphs);
    const Box inter = drawHit();
    EXPECT_NEAR(inter.right - inter.left, expectedHitWidth(), tolX());

    words.syncFont(kInterBlack);
    EXPECT_EQ(chosenLoads, 1);

    words.syncFont(kLeagueGothic);
    ASSERT_TRUE(words.canDraw());
    EXPECT_EQ(chosenLoads, 2);
    EXPECT_EQ(words.atlas.glyphs, fx::fontData(kLeagueGothic).glyphs);
    EXPECT_EQ(words.atlas.capHeight, fx::fontData(kLeagueGothic).capHeight);
    const Box gothic = drawHit();
    EXPECT_NEAR(gothic.right - gothic.left, expectedHitWidth(), tolX());
    EXPECT_GT((inter.right - inter.left) - (gothic.right - gothic.left), 20.0f); // condensed
    EXPECT_NEAR(gothic.top - gothic.bottom, 0.12f * 360.0f, 1.5f);               // same cap height

    // After a release the same index loads again.
    words.release();
    ASSERT_TRUE(words.buildProgram());
    ASSERT_TRUE(words.createBatch());
    words.syncFont(kLeagueGothic);
    EXPECT_EQ(chosenLoads, 3);
    EXPECT_TRUE(words.canDraw());
}

TEST_F(WordFontTest, FailingFontFallsBackOnceAndIsNotRetried) {
    words.fontRecordsForTesting.chosen = &corruptInterBlack;
    words.syncFont(kInterBlack);
    ASSERT_TRUE(words.canDraw());
    EXPECT_EQ(words.loadedFont, kInterBlack);
    EXPECT_EQ(words.atlas.glyphs, fx::fallbackFont().glyphs);
    EXPECT_EQ(words.atlas.capHeight, fx::fallbackFont().capHeight);
    const Box anton = drawHit();
    EXPECT_NEAR(anton.right - anton.left, expectedHitWidth(), tolX());
    EXPECT_NEAR(anton.top - anton.bottom, 0.12f * 360.0f, 1.5f);

    // The same index is not tried again, even though it would load now.
    words.fontRecordsForTesting.chosen = &fx::fontData;
    words.syncFont(kInterBlack);
    EXPECT_EQ(words.atlas.glyphs, fx::fallbackFont().glyphs);
    words.syncFont(kLeagueGothic);
    EXPECT_EQ(words.atlas.glyphs, fx::fontData(kLeagueGothic).glyphs);
}

TEST_F(WordFontTest, NoWordWhenTheFallbackFailsToo) {
    words.fontRecordsForTesting.chosen = &corruptInterBlack;
    words.fontRecordsForTesting.fallback = &corruptFallback;
    words.syncFont(kInterBlack);
    EXPECT_FALSE(words.canDraw());
    const Image image = render(160, 90, kHit, 0, 1.0f, probeStyle(blazonet::kLayoutCenter, 3),
                               [](fx::FrameBracket& gl) {
                                   EXPECT_FALSE(gl.blendEnabled);
                                   EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
                               });
    EXPECT_TRUE(blank(image));
}

// A magnified glyph keeps its corners: at 400 px/em one atlas texel spans 6 px, and the
// median and true distances legitimately differ by more than a pixel near a corner.
TEST_F(WordDrawingTest, CornersOfAMagnifiedCapitalStaySharp) {
    words.syncFont(kInterBlack);
    WordStyle style = probeStyle(blazonet::kLayoutCenter, blazonet::kMotionStatic);
    style.width = 1.0f;
    style.y = 0.15f;
    style.size = 400.0f * words.atlas.capHeight / 512.0f; // 400 px/em
    const Image image = render(512, 512, {U"H"}, 0, 1.0f, style);
    const float capPx = 400.0f * words.atlas.capHeight;

    // The left stem's straight edges, measured far from its corners.
    const int stemRow = static_cast<int>(0.15f * 512.0f + 0.85f * capPx);
    const std::vector<float> row = rowOf(image, stemRow);
    const float left = risingEdge(row);
    ASSERT_FALSE(std::isnan(left));
    const float stemRight = fallingEdgeAfter(row, static_cast<size_t>(left) + 1);
    ASSERT_FALSE(std::isnan(stemRight));
    ASSERT_GT(stemRight - left, 40.0f); // a black stem, not a hairline
    const std::vector<float> column = columnOf(image, static_cast<int>((left + stemRight) / 2));
    const float bottom = risingEdge(column);
    const float top = fallingEdge(column);
    EXPECT_NEAR(bottom, 0.15f * 512.0f, 1.0f);
    EXPECT_NEAR(top - bottom, capPx, 7.0f);

    const struct {
        const char* name;
        float x, y;   // the corner where two measured edges meet
        float ix, iy; // direction into the stem
    } corners[] = {{"top left", left, top, 1, -1},
                   {"top right", stemRight, top, -1, -1},
                   {"bottom left", left, bottom, 1, 1}};
    for (const auto& c : corners) {
        // Pixel centres 1 to 2 px inside along both edges, and as far outside.
        const int inX = static_cast<int>(std::floor(c.x + 1.5f * c.ix));
        const int inY = static_cast<int>(std::floor(c.y + 1.5f * c.iy));
        const int outX = static_cast<int>(std::floor(c.x - 1.5f * c.ix));
        const int outY = static_cast<int>(std::floor(c.y - 1.5f * c.iy));
        EXPECT_GE(level(image, inX, inY), 0.9f) << c.name;
        EXPECT_LE(level(image, outX, outY), 0.1f) << c.name;
        EXPECT_LE(level(image, inX, outY), 0.1f) << c.name;
        EXPECT_LE(level(image, outX, inY), 0.1f) << c.name;
    }
}

} // namespace
