// The performer pass through plugMain: each subject key on a synthetic performer and
// each look, checked at chosen pixels against the look formulas.
#include "effect/Looks.h"
#include "support/EffectHarness.h"
#include "support/PosterModel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>

using namespace testsupport;

namespace {

// 180 lines: one pixel of a 1080-line frame is 1/6 pixel here, so the look offsets of
// 6 units ("White Poster") are exactly one output pixel.
constexpr int kSize = 180;
// The custom background colour set in SetUp, and the colour expected wherever the matte is 0.
const Vec3 kBackground{0.1f, 0.2f, 0.3f};
// The accent tone expected wherever a test leaves "Accent Color" unset.
const Vec3 kAccent{0.97f, 0.04f, 0.04f};
// Opaque performer colour, about (0.8, 0.502, 0.302) after rgbOf.
const Rgba8 kSubject{204, 128, 77, 255};
// Half-open rectangle: columns and rows 40 to 139. So (90, 90) is its centre, and (10, 170) lies
// outside it.
const PixelRect kBody{40, 40, 140, 140};

// Drops alpha and scales each channel from 0–255 to 0–1.
Vec3 rgbOf(const Rgba8& c) {
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f};
}

// The "Natural" look: contrast 1.12 about mid grey, clamped. For example, 0.8 becomes (0.3 × 1.12)
// + 0.5 = 0.836, and 0.302 becomes about 0.278.
Vec3 natural(const Vec3& c) {
    auto f = [](float v) { return clamp01((v - 0.5f) * 1.12f + 0.5f); };
    return {f(c.r), f(c.g), f(c.b)};
}

/// The performer colour `col` with matte m over the opaque test background.
Rgbaf overBackground(const Vec3& col, float m) {
    // Premultiplies the colour by m before compositing. m = 0 gives the background alone, and m =
    // 1 gives col alone.
    return over({col.r * m, col.g * m, col.b * m, m},
                {kBackground.r, kBackground.g, kBackground.b, 1.0f});
}

Rgbaf opaque(const Vec3& c) {
    return {c.r, c.g, c.b, 1.0f};
}

// Maps a poster level to between 0.02 and 0.98, with the change spread over threshold ± 0.03. At v
// == threshold the smoothstep is 0.5, so the result is 0.02 + 0.96 × 0.5 = 0.5.
float whitePosterLevel(float v, float threshold) {
    return 0.02f + (0.98f - 0.02f) * smoothstepf(threshold - 0.03f, threshold + 0.03f, v);
}

// A transparent frame with the opaque subject rectangle, keyed by its alpha under the default
// "Subject Key".
Image keyedBody(PixelRect body = kBody) {
    Image image(kSize, kSize, {0, 0, 0, 0});
    image.fillRect(body.x0, body.y0, body.x1, body.y1, kSubject);
    return image;
}

} // namespace

class PerformerPass : public ::testing::Test {
  protected:
    // Each test gets a fresh harness whose pixels depend only on the look, the matte and the
    // custom background.
    void SetUp() override {
        // Set before fx.start, so it is already in place when the instance is created.
        setenv("DUVOD_FIXED_DT", "0.02", 1);
        ASSERT_TRUE(fx.start(kSize, kSize));
        // Words and floor shadow would add content outside the look formulas, so both are switched
        // off.
        fx.set("Show Words", 0.0f);
        fx.set("Floor Shadow", 0.0f);
        fx.set("Background", 4.0f); // "Custom Color"
        fx.set("Background Color", kBackground.r);
        fx.set("Background Color_green", kBackground.g);
        fx.set("Background Color_blue", kBackground.b);
    }

    /// "Look" option index of a look (the option list starts with "Auto Cut").
    void setLook(int look) { fx.set("Look", float(look + 1)); }

    // Uses EXPECT rather than ASSERT, so a failed render is reported and the output is still read.
    Rgba8 renderAndRead(int x, int y) {
        EXPECT_TRUE(fx.render());
        return fx.output().at(x, y);
    }

    EffectHarness fx;
};

TEST_F(PerformerPass, EachLookInsideAndOutsideAKeyedBody) {
    ASSERT_TRUE(fx.setInput(keyedBody()));
    const Vec3 c = rgbOf(kSubject);
    const float L = luma(c);
    // In a flat area the pixel equals its neighbour mean, so the contrast term is 0 and only L ×
    // 0.7 + 0.18 remains.
    const float poster = whitePosterLevel(L * 0.7f + 0.18f, 0.3f); // flat area: no contrast
    // Precondition: with the default threshold 0.3, Tri-Tone gives the light tone only when L ×
    // 1.15 exceeds threshold + 0.08.
    ASSERT_GT(L * 1.15f, 0.3f + 0.08f) << "the subject must be Tri-Tone's light tone";
    struct Case {
        const char* name;
        blazonet::Look look;
        Vec3 inside;
    } cases[] = {
        {"Natural", blazonet::kNatural, natural(c)},
        {"White Poster", blazonet::kWhitePoster, {poster, poster, poster}},
        {"Black Silhouette", blazonet::kBlackSilhouette, {0.015f, 0.015f, 0.015f}},
        {"Accent Silhouette", blazonet::kAccentSilhouette, kAccent},
        {"Accent Rim", blazonet::kAccentRim, {c.r * 0.28f, c.g * 0.28f, c.b * 0.28f}},
        {"Accent Offset", blazonet::kAccentOffset, natural(c)},
        {"Negative", blazonet::kNegative, {1 - c.r, 1 - c.g, 1 - c.b}},
        {"Tri-Tone", blazonet::kTriTone, {0.98f, 0.98f, 0.98f}},
    };
    // Fails if a look is added without an expected value here.
    ASSERT_EQ(std::size(cases), size_t(blazonet::kLookCount)) << "a look without a case";
    for (const Case& k : cases) {
        setLook(k.look);
        ASSERT_TRUE(fx.render());
        const Image out = fx.output();
        // Tolerance of 1 level at the body centre and at a corner pixel well outside the body.
        EXPECT_TRUE(nearRgba(out.at(90, 90), opaque(k.inside), 1)) << k.name << " inside";
        EXPECT_TRUE(nearRgba(out.at(10, 170), opaque(kBackground), 1)) << k.name << " outside";
    }
}

TEST_F(PerformerPass, PosterThresholdEdges) {
    ASSERT_TRUE(fx.setInput(keyedBody()));
    const Vec3 c = rgbOf(kSubject);
    const Vec3 accent{0.2f, 0.9f, 0.4f};
    fx.set("Accent Color", accent.r);
    fx.set("Accent Color_green", accent.g);
    fx.set("Accent Color_blue", accent.b);

    const float v = luma(c) * 0.7f + 0.18f; // "White Poster" level of a flat area
    // ±0.04 lies past the ±0.03 smoothstep band, giving 0.02 or 0.98. ±0.015 lands inside the
    // band, and v itself gives 0.5.
    for (float threshold : {v - 0.04f, v - 0.015f, v, v + 0.015f, v + 0.04f}) {
        // Look index 1, checked as "White Poster".
        setLook(1);
        fx.set("Poster Threshold", threshold);
        const float level = whitePosterLevel(v, threshold);
        EXPECT_TRUE(nearRgba(renderAndRead(90, 90), {level, level, level, 1}, 2))
            << "White Poster, threshold " << threshold << " for level " << v;
    }

    // Tri-Tone is light when t > threshold + 0.08, dark when t < threshold − 0.12, and accent in
    // between.
    const float t = luma(c) * 1.15f; // "Tri-Tone" level
    struct Band {
        float threshold;
        Vec3 tone;
    } bands[] = {
        {t - 0.10f, {0.98f, 0.98f, 0.98f}}, // above threshold + 0.08: light
        {t - 0.06f, accent},                // just under the light edge
        {t + 0.10f, accent},                // just over the dark edge
        {t + 0.14f, {0.02f, 0.02f, 0.02f}}, // below threshold - 0.12: dark
    };
    // Look index 7, checked as "Tri-Tone".
    setLook(7);
    for (const Band& b : bands) {
        fx.set("Poster Threshold", b.threshold);
        EXPECT_TRUE(nearRgba(renderAndRead(90, 90), opaque(b.tone), 1))
            << "Tri-Tone, threshold " << b.threshold << " for level " << t;
    }
}

TEST_F(PerformerPass, WhitePosterDrawsDetailFromLocalContrast) {
    // A dark one-pixel line down the middle of the body: plain luma would call it light.
    Image image = keyedBody();
    const Rgba8 line{90, 90, 90, 255};
    // Column x = 90 only, over the body's full height.
    image.fillRect(90, 40, 91, 140, line);
    ASSERT_TRUE(fx.setInput(image));
    setLook(1);
    // 1.5 + 5 × 0.35 = 3.25.
    const float detailGain = 1.5f + 5.0f * 0.35f; // "Poster Detail" default
    const float lc = luma(rgbOf(kSubject)), ld = luma(rgbOf(line));
    auto level = [&](float L, float neighbourMean) {
        return L * 0.7f + (L - neighbourMean) * detailGain + 0.18f;
    };
    // The four neighbours of a line pixel are two body pixels (left and right) and two line pixels
    // (up and down). A pixel beside the line has three body neighbours and one line neighbour.
    const float onLine = level(ld, (2 * lc + 2 * ld) / 4);
    const float besideLine = level(lc, (3 * lc + ld) / 4);
    // Guards the premise: flat, the line would sit above the light edge, so only the contrast term
    // can make it dark. The ±0.05 margins clear the ±0.03 band.
    ASSERT_GT(ld * 0.7f + 0.18f, 0.3f + 0.03f) << "without contrast the line would be light";
    ASSERT_LT(onLine, 0.3f - 0.05f);
    ASSERT_GT(besideLine, 0.3f + 0.05f);

    ASSERT_TRUE(fx.render());
    const Image out = fx.output();
    EXPECT_TRUE(nearRgba(out.at(90, 90), opaque({0.02f, 0.02f, 0.02f}), 1)) << "on the line";
    // Columns 89 and 91 flank the line on both sides.
    EXPECT_TRUE(nearRgba(out.at(91, 90), opaque({0.98f, 0.98f, 0.98f}), 1)) << "beside it";
    EXPECT_TRUE(nearRgba(out.at(89, 90), opaque({0.98f, 0.98f, 0.98f}), 1)) << "beside it";
}

TEST_F(PerformerPass, AccentRimFacesRightAndUp) {
    setLook(4);
    // Per the kSize comment, 6 units is one output pixel, so 12 units gives dx and dy of 2 and 1
    // pixels, expressed in UV below.
    fx.set("Rim Width", 1.0f); // d = 12 units: 2 pixels across, 1 up
    const float dx = 2.0f / kSize, dy = 1.0f / kSize;
    const Vec3 c = rgbOf(kSubject);
    const Vec3 dark{c.r * 0.28f, c.g * 0.28f, c.b * 0.28f};
    struct Case {
        const char* what;
        PixelRect body;
        int x, y;
    } cases[] = {
        {"interior", kBody, 90, 90},
        {"right edge: full rim", kBody, 139, 90},
        {"top edge: full rim", kBody, 90, 139},
        {"left edge: weak rim", kBody, 40, 90},
        {"second column from the left", kBody, 41, 90},
        {"bottom edge: weak rim", kBody, 90, 40},
        {"body cut by the right frame edge", {100, 40, kSize, 140}, kSize - 1, 90},
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(fx.setInput(keyedBody(k.body)));
        // Pixel centre in UV. Rows increase upward, so y = 139 is the body's top edge.
        const float u = (k.x + 0.5f) / kSize, v = (k.y + 0.5f) / kSize;
        const float m = rectMatte(u, v, kSize, kSize, k.body);
        // e is the matte lost toward the upper-right sample, which is the full rim. e2 is the loss
        // toward a sample 0.6 of the way to the lower left, weighted 0.35. Together they blend the
        // darkened colour toward the accent.
        const float e = clamp01(m - rectMatte(u + dx, v + dy, kSize, kSize, k.body));
        const float e2 =
            clamp01(m - rectMatte(u - 0.6f * dx, v - 0.6f * dy, kSize, kSize, k.body)) * 0.35f;
        const Vec3 col = mixv(dark, kAccent, clamp01(e * 1.6f + e2));
        EXPECT_TRUE(nearRgba(renderAndRead(k.x, k.y), overBackground(col, m), 2)) << k.what;
    }
}

TEST_F(PerformerPass, AccentOffsetCopyLiesUnderTheBodyAndStopsAtTheFrame) {
    setLook(5);
    // 0.05 of 180 rows is 9 pixels. The copy of kBody spans columns 49–148 and rows 31–130.
    fx.set("Offset X", 0.05f);                // 9 pixels right
    fx.set("Offset Y", -0.05f);               // 9 pixels down
    const PixelRect top{60, 160, 120, kSize}; // touches the top edge
    struct Case {
        const char* what;
        PixelRect body;
        int x, y;
        // (145, 60) lies in the copy. (145, 135) lies above row 130. (30, 90) lies left of column
        // 49. The top body's copy spans columns 69–128 and rows 151–170, so (125, 175) falls
        // outside it.
        float copy; // expected matte of the copy there
    } cases[] = {
        {"copy beside the body", kBody, 145, 60, 1},
        {"beyond the copy's top", kBody, 145, 135, 0},
        {"left of the body", kBody, 30, 90, 0},
        {"copy under a body at the top", top, 125, 165, 1},
        {"copy does not repeat the top edge", top, 125, 175, 0},
    };
    const Vec3 c = natural(rgbOf(kSubject));
    for (const Case& k : cases) {
        ASSERT_TRUE(fx.setInput(keyedBody(k.body)));
        const float m = rectMatte((k.x + 0.5f) / kSize, (k.y + 0.5f) / kSize, kSize, kSize, k.body);
        // Makes the check pure: only the copy or the background can show there.
        ASSERT_EQ(m, 0.0f) << k.what << ": the pixel must lie outside the body";
        const Vec3 want = k.copy > 0 ? kAccent : kBackground;
        EXPECT_TRUE(nearRgba(renderAndRead(k.x, k.y), opaque(want), 1)) << k.what;
    }
    ASSERT_TRUE(fx.setInput(keyedBody()));
    // Drawn over its copy, the body shows its own "Natural" colour.
    EXPECT_TRUE(nearRgba(renderAndRead(90, 90), opaque(c), 1)) << "the body hides its copy";
}

TEST_F(PerformerPass, EachSubjectKeyOnItsPerformer) {
    setLook(0); // "Natural": keyed colour after despill, contrast 1.12
    auto bodyOn = [](Rgba8 ground, Rgba8 body) {
        Image image(kSize, kSize, ground);
        image.fillRect(kBody.x0, kBody.y0, kBody.x1, kBody.y1, body);
        return image;
    };
    Image keyed = keyedBody();
    // Half alpha with premultiplied colour: 204/2, 128/2 and 77/2 truncated.
    keyed.fillRect(150, 20, 170, 40, {102, 64, 38, 128}); // half-transparent, premultiplied
    Image bright = bodyOn({20, 20, 20, 255}, {230, 230, 230, 255});
    // 89/255 ≈ 0.349, right at threshold 0.35, so the matte there is fractional.
    bright.fillRect(150, 20, 170, 40, {89, 89, 89, 255}); // inside the soft band
    struct Case {
        const char* what;
        int key;
        float threshold, softness;
        Image input;
        int bodyX, bodyY, otherX, otherY;
    } cases[] = {
        {"input alpha", 0, 0.35f, 0.08f, keyed, 90, 90, 160, 30},
        {"bright subject", 1, 0.35f, 0.08f, bright, 90, 90, 160, 30},
        {"dark subject", 2, 0.35f, 0.08f, bodyOn({230, 230, 230, 255}, {20, 20, 20, 255}), 90, 90,
         10, 10},
        {"green screen with spill", 3, 0.35f, 0.08f,
         bodyOn({40, 200, 50, 255}, {140, 170, 120, 255}), 90, 90, 10, 10},
        {"blue screen with spill", 4, 0.35f, 0.08f,
         bodyOn({40, 60, 210, 255}, {150, 120, 170, 255}), 90, 90, 10, 10},
        {"whole picture", 5, 0.35f, 0.08f, keyed, 90, 90, 10, 10},
    };
    for (const Case& k : cases) {
        fx.set("Subject Key", float(k.key));
        fx.set("Key Threshold", k.threshold);
        fx.set("Key Softness", k.softness);
        ASSERT_TRUE(fx.setInput(k.input));
        ASSERT_TRUE(fx.render());
        const Image out = fx.output();
        // Each case checks one body pixel and one other pixel. For keyed and bright the other
        // pixel is the 20 × 20 patch; otherwise it is the background.
        for (const auto& [x, y] : {std::pair{k.bodyX, k.bodyY}, std::pair{k.otherX, k.otherY}}) {
            const Rgbaf s = unorm(k.input.at(x, y));
            const float m = matteOf(s, k.key, k.threshold, k.softness);
            // The expected colour repeats the pass: despill for the key, then the Natural
            // contrast, then over the background with that matte.
            const Vec3 col = natural(despill(unpremulRgb(s), k.key));
            EXPECT_TRUE(nearRgba(out.at(x, y), overBackground(col, m), 2))
                << k.what << " at (" << x << ", " << y << "), matte " << m;
        }
    }
}

// The whole-picture key gives every pixel, transparent ones included, a full matte. The silhouette
// therefore covers the frame, checked on a 7-pixel grid.
TEST_F(PerformerPass, BlackSilhouetteOfTheWholePictureHidesTheBackground) {
    ASSERT_TRUE(fx.setInput(keyedBody()));
    fx.set("Subject Key", 5.0f);
    setLook(2);
    ASSERT_TRUE(fx.render());
    const Image out = fx.output();
    for (int y = 0; y < kSize; y += 7)
        for (int x = 0; x < kSize; x += 7)
            ASSERT_TRUE(nearRgba(out.at(x, y), {0.015f, 0.015f, 0.015f, 1}, 1))
                << "(" << x << ", " << y << ")";
}
