// The background colour choice as a plain function, and the background pass with its
// beat flash rendered through plugMain.
#include "effect/Background.h"
#include "effect/Looks.h"
#include "support/EffectHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace blazonet;
using testsupport::EffectHarness;
using testsupport::Image;
using testsupport::nearRgba;
using testsupport::Rgbaf;

namespace {

const fx::Rgb kAccent{0.97f, 0.04f, 0.04f};
const fx::Rgb kCustom{0.2f, 0.4f, 0.6f};

// Exact comparison: backgroundColor must hand back the given colours unchanged, not approximately.
bool sameColor(const Rgba& a, const Rgba& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

} // namespace

// Auto Flash on White Poster repeats every three steps (0 black, 1 and 2 accent), and below zero
// too: -3 is black and -4 accent like step 2. Accent looks get black in both Auto Flash and Accent
// Color modes, and mode 9, outside the named modes, gives transparent.
TEST(BackgroundColor, ModesLooksAndSteps) {
    const Rgba accent{0.97f, 0.04f, 0.04f, 1}, black{0, 0, 0, 1}, white{1, 1, 1, 1};
    const Rgba custom{0.2f, 0.4f, 0.6f, 1}, clear{0, 0, 0, 0};
    struct Case {
        int32_t mode, look, step;
        Rgba want;
    } cases[] = {
        {kAutoFlash, kWhitePoster, 0, black},
        {kAutoFlash, kWhitePoster, 1, accent},
        {kAutoFlash, kWhitePoster, 2, accent},
        {kAutoFlash, kWhitePoster, 3, black},
        {kAutoFlash, kWhitePoster, 6, black},
        {kAutoFlash, kWhitePoster, -3, black},
        {kAutoFlash, kWhitePoster, -4, accent},
        {kAutoFlash, kNatural, 0, accent},
        {kAutoFlash, kBlackSilhouette, 0, accent},
        {kAutoFlash, kNegative, 0, accent},
        {kAutoFlash, kAccentSilhouette, 1, black},
        {kAutoFlash, kAccentRim, 1, black},
        {kAutoFlash, kAccentOffset, 1, black},
        {kAutoFlash, kTriTone, 1, black},
        {kAccentBackground, kNatural, 0, accent},
        {kAccentBackground, kWhitePoster, 0, accent},
        {kAccentBackground, kAccentSilhouette, 0, black},
        {kBlackBackground, kNatural, 1, black},
        {kWhiteBackground, kAccentRim, 0, white},
        {kCustomBackground, kTriTone, 0, custom},
        {kTransparentBackground, kNatural, 0, clear},
        {9, kNatural, 0, clear},
    };
    for (const Case& c : cases) {
        const Rgba got = backgroundColor(c.mode, c.look, c.step, kAccent, kCustom);
        EXPECT_TRUE(sameColor(got, c.want))
            << "mode " << c.mode << " look " << c.look << " step " << c.step;
    }
}

TEST(BackgroundColor, PremultipliedScalesByAlpha) {
    // The colour channels are multiplied by alpha and alpha is kept: 0.4 * 0.5 = 0.2.
    const Rgba p = premultiplied({0.5f, 0.4f, 1.0f, 0.5f});
    EXPECT_FLOAT_EQ(p.r, 0.25f);
    EXPECT_FLOAT_EQ(p.g, 0.2f);
    EXPECT_FLOAT_EQ(p.b, 0.5f);
    EXPECT_FLOAT_EQ(p.a, 0.5f);
}

class BackgroundPass : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fixed step per frame, so beat positions and flash decay depend only on the values set
        // below.
        setenv("DUVOD_FIXED_DT", "0.02", 1);
        ASSERT_TRUE(fx.start(16, 12));
        // Words off, so only the background pass reaches the output.
        fx.set("Show Words", 0.0f);
        // A fully transparent input: no performer, no shadow, only the background.
        ASSERT_TRUE(fx.setInput(Image(16, 12, {0, 0, 0, 0})));
    }

    /// One "Next" trigger, taken by the next frame.
    void next() {
        // The rise fires the event; falling right away lets the next call fire another.
        fx.set("Next", 1.0f);
        fx.set("Next", 0.0f);
    }

    /// Every output pixel, checked against one colour.
    void expectEverywhere(const Rgbaf& want, int tolerance, const std::string& what) {
        const Image out = fx.output();
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                ASSERT_TRUE(nearRgba(out.at(x, y), want, tolerance))
                    << what << " at (" << x << ", " << y << ")";
            }
    }

    EffectHarness fx;
};

TEST_F(BackgroundPass, EachModeFillsTheFrame) {
    const Rgbaf accent{0.97f, 0.04f, 0.04f, 1}, black{0, 0, 0, 1}, white{1, 1, 1, 1};
    const Rgbaf clear{0, 0, 0, 0}, custom{0.2f, 0.4f, 0.6f, 1};
    // The custom colour is given through three channel parameters and must come back as kCustom.
    fx.set("Background Color", 0.2f);
    fx.set("Background Color_green", 0.4f);
    fx.set("Background Color_blue", 0.6f);
    struct Case {
        const char* what;
        float background, look; // option indices
        Rgbaf want;
    } cases[] = {
        {"Auto Flash, Natural", 0, 1, accent},
        {"Auto Flash, Accent Rim", 0, 5, black},
        {"Accent Color, Black Silhouette", 1, 3, accent},
        {"Accent Color, Accent Silhouette", 1, 4, black},
        {"Black", 2, 1, black},
        {"White", 3, 1, white},
        {"Custom Color", 4, 1, custom},
        {"Transparent", 5, 1, clear},
    };
    // Background and Look are option indices; each case renders one frame and checks every pixel.
    for (const Case& c : cases) {
        fx.set("Background", c.background);
        fx.set("Look", c.look);
        ASSERT_TRUE(fx.render());
        expectEverywhere(c.want, 1, c.what);
    }
}

TEST_F(BackgroundPass, AutoFlashFollowsWhitePosterStepsByThree) {
    fx.set("Look", 2.0f); // "White Poster"
    const Rgbaf accent{0.97f, 0.04f, 0.04f, 1}, black{0, 0, 0, 1};
    for (int step = 0; step < 7; ++step) {
        if (step > 0) next();
        ASSERT_TRUE(fx.render());
        // The same three-step cycle as the plain-function table: step 0 and 3 black, 1, 2, 4 and 5
        // accent.
        expectEverywhere(step % 3 == 0 ? black : accent, 1, "step " + std::to_string(step));
    }
}

TEST_F(BackgroundPass, BeatFlashJumpsToWhiteOnTheBeatAndDecays) {
    fx.set("Background", 2.0f); // "Black"
    fx.set("Beat Flash", 1.0f);
    // The first frame samples the host's bar phase; a change in the next one syncs the
    // beat position to it: 4 * phase beats.
    fx.setBeatInfo(120.0f, 0.0f);
    ASSERT_TRUE(fx.render());
    // At 120 bpm in four beats a bar, phase 0.25 syncs the beat position to 4 * 0.25 = 1.0, a
    // whole beat, so the flash is at its peak.
    fx.setBeatInfo(120.0f, 0.25f); // beat 1.0: on the beat
    ASSERT_TRUE(fx.render());
    expectEverywhere({1, 1, 1, 1}, 1, "on the beat");

    fx.setBeatInfo(120.0f, 0.375f); // beat 1.5: half a beat later
    ASSERT_TRUE(fx.render());
    // Half a beat after the peak the flash has decayed to exp(-6 * 0.5), about 0.05, on black.
    const float grey = std::exp(-6.0f * 0.5f);
    expectEverywhere({grey, grey, grey, 1}, 1, "half a beat later");

    // Beat Flash scales the peak: 0.5 on beat 2.0 gives mid grey.
    fx.set("Beat Flash", 0.5f);
    fx.setBeatInfo(120.0f, 0.5f); // beat 2.0, half the flash
    ASSERT_TRUE(fx.render());
    expectEverywhere({0.5f, 0.5f, 0.5f, 1}, 1, "half flash on the beat");
}

TEST_F(BackgroundPass, FlashKeepsWhiteWhiteAndTransparentTransparent) {
    fx.set("Beat Flash", 1.0f);
    fx.setBeatInfo(120.0f, 0.0f);
    ASSERT_TRUE(fx.render());
    fx.setBeatInfo(120.0f, 0.25f); // on the beat
    fx.set("Background", 5.0f);    // "Transparent"
    ASSERT_TRUE(fx.render());
    // Zero tolerance: a flash on the beat adds nothing to a transparent background.
    expectEverywhere({0, 0, 0, 0}, 0, "transparent on the beat");

    fx.setBeatInfo(120.0f, 0.5f); // the next beat
    fx.set("Background", 3.0f);   // "White"
    ASSERT_TRUE(fx.render());
    // And white on the beat stays exactly white.
    expectEverywhere({1, 1, 1, 1}, 0, "white on the beat");
}
