// The lyric word through plugMain: where its ink lands for each layout, its colour, its
// side of the performer, the entrance motions and font changes, measured from the
// host's output and compared with the placement rules.
#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "fx/text/EmbeddedFont.h"
#include "support/EffectHarness.h"
#include "word/InkMeasure.h"

namespace {

using namespace wordtest;
using testsupport::EffectHarness;
using testsupport::nearRgba;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr float W = static_cast<float>(kWidth);
constexpr float H = static_cast<float>(kHeight);
constexpr int kInterBlack = 1; // "Font" options
constexpr int kLeagueGothic = 3;
constexpr float kFrameSeconds = 0.02f; // DUVOD_FIXED_DT

// "Word Layout", "Word Motion", "Word Layer" and "Look" option indices.
enum { kAutoVary = 0, kFillWidth = 1, kCenter = 2, kLeft = 3, kRight = 4 };
enum { kSlide = 0, kPop = 1, kWipe = 2, kStatic = 3, kRandom = 4 };
enum { kBehind = 0, kInFront = 1, kAlternate = 2 };
constexpr int kAccentSilhouetteLook = 4;

/// One instance at 640 x 360 on a black background, with nothing else in the picture: a
/// fully transparent input, no shadow, no flash, a word on every step. The word is
/// "HIT" in Inter Black, colour (1, 0.5, 0.25), so red carries its coverage.
class WordPass : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("DUVOD_FIXED_DT", "0.02", 1);
        ASSERT_TRUE(fx.start(kWidth, kHeight));
        fx.set("Background", 2); // "Black"
        fx.set("Beat Flash", 0.0f);
        fx.set("Floor Shadow", 0.0f);
        fx.set("Auto Floor", 0.0f);
        fx.set("Word Gaps", 0.0f);
        fx.set("Font", kInterBlack);
        fx.set("Word Motion", kStatic);
        fx.set("Word Layout", kCenter);
        setWordColor(1.0f, 0.5f, 0.25f);
        fx.setText("Words", "HIT");
        ASSERT_TRUE(fx.setInput(Image(kWidth, kHeight, {0, 0, 0, 0})));
        fx.setBeatInfo(120.0f, 0.0f);
    }

    void setWordColor(float r, float g, float b) {
        fx.set("Word Color", r);
        fx.set("Word Color_green", g);
        fx.set("Word Color_blue", b);
    }

    /// Renders the first frame of step `step`. Step 0 is the instance's first frame;
    /// steps 1 to 3 come from a still host bar phase, which holds the beat there; step 4
    /// is beat 3 plus one "Next". Later frames of the same step add kFrameSeconds each.
    void beginStep(int step) {
        if (step > 0) {
            fx.setBeatInfo(120.0f, (std::min(step, 3) + 0.005f) / 4.0f);
            if (step == 4) {
                fx.set("Next", 1.0f);
                fx.set("Next", 0.0f);
            }
        }
        ASSERT_TRUE(fx.render(1));
    }

    /// Renders until the step has run `seconds` (a whole number of frames).
    void runStepFor(float seconds) {
        ASSERT_TRUE(fx.render(static_cast<int>(std::lround(seconds / kFrameSeconds))));
    }

    EffectHarness fx;
};

/// Where the placement rules put the ink of `word` (Inter Black unless told otherwise).
struct Expected {
    float scale; // px/em
    Box box;
};

Expected expectedInk(std::u32string_view word, int layout, float size, float stretch, float wordY,
                     float wordX, int font = kInterBlack) {
    const fx::FontAtlas atlas = measuringAtlas(fx::fontData(font));
    const blazonet::InkBox ink = inkOf(atlas, word);
    const float inkEm = ink.maxX - ink.minX;
    float s = std::min(W, H) * size / atlas.capHeight;
    if (layout == kFillWidth) s = std::min(1.9f * s, std::max(1.08f * W / (inkEm * stretch), s));
    const float u = inkEm * s * stretch;
    float left = (W - u) * 0.5f;
    if (layout == kLeft) left = -0.02f * W;
    if (layout == kRight) left = 1.02f * W - u;
    left += wordX * W;
    const float t = wordY * H;
    return {s, {left, t + ink.minY * s, left + u, t + ink.maxY * s}};
}

/// Ink box tolerance: the box may exceed the outline by up to one atlas texel (1/64 em).
void expectBoxNear(const Box& got, const Expected& want, float stretch, const std::string& what) {
    const float tolX = want.scale * stretch / 64.0f + 0.75f;
    const float tolY = want.scale / 64.0f + 0.75f;
    EXPECT_NEAR(got.left, want.box.left, tolX) << what;
    EXPECT_NEAR(got.right, want.box.right, tolX) << what;
    EXPECT_NEAR(got.bottom, want.box.bottom, tolY) << what;
    EXPECT_NEAR(got.top, want.box.top, tolY) << what;
}

TEST_F(WordPass, InkLandsWhereTheLayoutPutsItInTheWordColour) {
    beginStep(0);
    const Image centred = fx.output();
    expectBoxNear(measureInk(centred), expectedInk(U"HIT", kCenter, 0.12f, 1.6f, 0.13f, 0.0f), 1.6f,
                  "defaults, centred");
    // Over opaque black the word pass leaves (c, c/2, c/4, 1) for coverage c.
    int full = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float c = level(centred, x, y);
            ASSERT_TRUE(nearRgba(centred.at(x, y), {c, c * 0.5f, c * 0.25f, 1.0f}, 1))
                << x << "," << y;
            full += centred.at(x, y)[0] == 255;
        }
    }
    EXPECT_GT(full, 500);

    const struct {
        const char* what;
        int layout, placedAs, step;
        float size, stretch, wordY, wordX;
    } cases[] = {
        {"left", kLeft, kLeft, 1, 0.12f, 1.6f, 0.13f, 0.1f},
        {"right", kRight, kRight, 1, 0.12f, 1.6f, 0.13f, -0.1f},
        {"fill width", kFillWidth, kFillWidth, 1, 0.12f, 1.6f, 0.13f, 0.0f},
        {"bigger, narrower, higher", kCenter, kCenter, 1, 0.2f, 1.2f, 0.4f, 0.05f},
        {"auto vary step 2 is left", kAutoVary, kLeft, 2, 0.12f, 1.6f, 0.13f, 0.1f},
        {"auto vary step 3 fills", kAutoVary, kFillWidth, 3, 0.12f, 1.6f, 0.13f, 0.0f},
        {"auto vary step 4 is right", kAutoVary, kRight, 4, 0.12f, 1.6f, 0.13f, -0.1f},
    };
    for (const auto& c : cases) {
        fx.set("Word Layout", c.layout);
        fx.set("Word Size", c.size);
        fx.set("Word Width", c.stretch);
        fx.set("Word Y", c.wordY);
        fx.set("Word X", c.wordX);
        beginStep(c.step);
        const Expected want = expectedInk(U"HIT", c.placedAs, c.size, c.stretch, c.wordY, c.wordX);
        const Box got = measureInk(fx.output());
        expectBoxNear(got, want, c.stretch, c.what);
        // Capitals stand c.size of the shorter side tall on the "Word Y" baseline.
        if (c.placedAs != kFillWidth) {
            EXPECT_NEAR(got.height(), c.size * H, want.scale / 64.0f + 1.0f) << c.what;
        }
    }
}

TEST_F(WordPass, WordLiesBehindOrInFrontOfThePerformerAsLayerAndStepSay) {
    // The performer: an opaque bar through the middle, drawn in the accent red.
    Image input(kWidth, kHeight, {0, 0, 0, 0});
    input.fillRect(280, 0, 360, kHeight, {128, 128, 128, 255});
    ASSERT_TRUE(fx.setInput(input));
    fx.set("Look", kAccentSilhouetteLook);
    setWordColor(0.0f, 1.0f, 0.0f);

    const struct {
        const char* what;
        int layer, step;
        bool inFront;
    } cases[] = {
        {"behind", kBehind, 0, false},
        {"in front", kInFront, 1, true},
        {"alternate, odd step", kAlternate, 3, true},
        {"alternate, even step", kAlternate, 4, false},
    };
    const testsupport::Rgbaf accent{0.97f, 0.04f, 0.04f, 1.0f};
    for (const auto& c : cases) {
        fx.set("Word Layer", c.layer);
        beginStep(c.step);
        const Image out = fx.output();
        int greenInBar = 0, greenBeside = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool green = out.at(x, y)[0] == 0 && out.at(x, y)[1] == 255;
                const bool inBar = x >= 282 && x < 358;
                if (inBar && !green) {
                    // The performer wherever the word does not cover it, fully or partly.
                    if (out.at(x, y)[1] == 0) {
                        ASSERT_TRUE(nearRgba(out.at(x, y), accent, 2)) << c.what << x << "," << y;
                    }
                    ASSERT_TRUE(c.inFront || nearRgba(out.at(x, y), accent, 2))
                        << c.what << " " << x << "," << y;
                }
                greenInBar += inBar && green;
                greenBeside += !inBar && green;
            }
        }
        EXPECT_GT(greenBeside, 300) << c.what;
        if (c.inFront) {
            EXPECT_GT(greenInBar, 150) << c.what;
        } else {
            EXPECT_EQ(greenInBar, 0) << c.what;
        }
    }
}

TEST_F(WordPass, WipeShowsNothingAtTheStepStartAndAllOfTheWordAtItsEnd) {
    fx.set("Word Motion", kWipe);
    beginStep(0);
    EXPECT_TRUE(blank(fx.output()));
    beginStep(1);
    EXPECT_TRUE(blank(fx.output()));

    // Half way through the ease-out, the reveal edge is at the middle of the ink.
    runStepFor(0.04f); // e = 1 - 0.75^3
    const Expected want = expectedInk(U"HIT", kCenter, 0.12f, 1.6f, 0.13f, 0.0f);
    const float edge = want.box.left + (1.0f - 0.421875f) * want.box.width();
    const std::vector<float> columns = columnProfile(fx.output());
    EXPECT_NEAR(fallingEdge(columns), edge, 1.5f);
    EXPECT_NEAR(risingEdge(columns), want.box.left, want.scale * 1.6f / 64.0f + 0.75f);

    runStepFor(0.12f);
    expectBoxNear(measureInk(fx.output()), want, 1.6f, "after the wipe");
}

TEST_F(WordPass, SlideEntersWithFiveGhostsThatCollapseOntoTheWord) {
    fx.set("Word Motion", kSlide);
    fx.set("Word Width", 1.0f);
    fx.set("Word Size", 0.1f); // a narrow "I": copies 0.035 W apart do not touch
    fx.setText("Words", "I");
    beginStep(2);
    const Image start = fx.output();
    const int row = static_cast<int>(0.13f * H + 0.05f * H); // half the cap height up
    // Step 2 is even: the word starts 0.45 W left of its place, its ghosts 0.415 to 0.275 W.
    const float behind[6] = {0.45f, 0.415f, 0.38f, 0.345f, 0.31f, 0.275f};
    const float opacity[6] = {1.0f, 0.36f, 0.31f, 0.26f, 0.21f, 0.16f};
    for (int i = 0; i < 6; ++i) {
        const int x = static_cast<int>(W * 0.5f - behind[i] * W);
        EXPECT_NEAR(level(start, x, row), opacity[i], 2.0f / 255.0f) << "copy " << i;
        EXPECT_EQ(level(start, x + 11, row), 0.0f) << "gap after copy " << i;
    }

    runStepFor(0.16f);
    const std::vector<float> at = rowOf(fx.output(), row);
    const Expected want = expectedInk(U"I", kCenter, 0.1f, 1.0f, 0.13f, 0.0f);
    EXPECT_NEAR(risingEdge(at), want.box.left, want.scale / 64.0f + 0.75f);
    EXPECT_NEAR(fallingEdge(at), want.box.right, want.scale / 64.0f + 0.75f);
    int inked = 0;
    for (float v : at)
        inked += v > 0.0f;
    EXPECT_LT(inked, static_cast<int>(want.box.width()) + 4); // one copy, no ghosts
}

TEST_F(WordPass, FontChangeReloadsTheAtlas) {
    beginStep(0);
    const Box inter = measureInk(fx.output());
    expectBoxNear(inter, expectedInk(U"HIT", kCenter, 0.12f, 1.6f, 0.13f, 0.0f), 1.6f,
                  "Inter Black");

    fx.set("Font", kLeagueGothic);
    ASSERT_TRUE(fx.render(1));
    const Box gothic = measureInk(fx.output());
    expectBoxNear(gothic, expectedInk(U"HIT", kCenter, 0.12f, 1.6f, 0.13f, 0.0f, kLeagueGothic),
                  1.6f, "League Gothic");
    EXPECT_GT(inter.width() - gothic.width(), 20.0f); // a condensed face

    fx.set("Font", kInterBlack);
    ASSERT_TRUE(fx.render(1));
    const Box again = measureInk(fx.output());
    EXPECT_NEAR(again.left, inter.left, 0.01f);
    EXPECT_NEAR(again.right, inter.right, 0.01f);
}

} // namespace
