// The render pipeline through plugMain: the final cross-fade with the input, the
// untouched input at "Mix" 0, and frames that allocate nothing once running.
#include "support/AllocationCounter.h"
#include "support/EffectHarness.h"
#include "support/PosterModel.h"

#include "fx/gl/Gl.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

/// Every pixel differs from its neighbours, and alpha varies, including zero.
Image patterned(int width, int height) {
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.set(x, y,
                      {uint8_t(x * 13 + y * 7), uint8_t(x * 5 + y * 29), uint8_t(255 - x * 11),
                       uint8_t((x * 37 + y * 17) % 256)});
    return image;
}

} // namespace

TEST(Pipeline, MixZeroGivesTheInputExactly) {
    setenv("DUVOD_FIXED_DT", "0.02", 1);
    EffectHarness fx;
    ASSERT_TRUE(fx.start(20, 15));
    fx.set("Mix", 0.0f);
    fx.set("Beat Flash", 1.0f);
    fx.set("Subject Key", 5.0f); // the performer would cover everything
    const Image input = patterned(20, 15);
    struct Case {
        const char* what;
        int hardwareWidth, hardwareHeight;
    } cases[] = {{"same-size texture", 0, 0}, {"texture with padding", 32, 32}};
    for (const Case& c : cases) {
        ASSERT_TRUE(fx.setInput(input, c.hardwareWidth, c.hardwareHeight));
        ASSERT_TRUE(fx.render(3));
        EXPECT_EQ(fx.output().rgba, input.rgba) << c.what;
    }
}

TEST(Pipeline, MixCrossFadesTheFinishedFrameWithTheInput) {
    setenv("DUVOD_FIXED_DT", "0.02", 1);
    constexpr int kW = 24, kH = 16;
    EffectHarness fx;
    ASSERT_TRUE(fx.start(kW, kH));
    fx.set("Show Words", 0.0f);
    fx.set("Floor Shadow", 0.0f);
    fx.set("Look", 3.0f); // "Black Silhouette"
    // A keyed body, half of it at half alpha (premultiplied), on nothing.
    Image input(kW, kH, {0, 0, 0, 0});
    input.fillRect(6, 0, 18, kH, {200, 120, 60, 255});
    input.fillRect(12, 0, 18, kH, {100, 60, 30, 128});
    ASSERT_TRUE(fx.setInput(input));

    struct Case {
        float background; // option index
        Rgbaf ground;     // its colour
    } backgrounds[] = {{5, {0, 0, 0, 0}}, {3, {1, 1, 1, 1}}};
    for (const Case& b : backgrounds) {
        fx.set("Background", b.background);
        for (float mix : {0.0f, 0.25f, 0.5f, 0.99f, 0.9995f, 1.0f}) {
            fx.set("Mix", mix);
            ASSERT_TRUE(fx.render());
            const Image out = fx.output();
            // Below 0.999 the whole frame is blended with the input; at or above it, not at all.
            const float weight = mix < 0.999f ? mix : 1.0f;
            for (int x : {2, 8, 14, 20}) {
                const Rgbaf in = unorm(input.at(x, 5));
                const float m = in[3];
                const Rgbaf effect = over({0.015f * m, 0.015f * m, 0.015f * m, m}, b.ground);
                Rgbaf want{};
                for (size_t i = 0; i < 4; ++i)
                    want[i] = in[i] * (1.0f - weight) + effect[i] * weight;
                EXPECT_TRUE(nearRgba(out.at(x, 5), want, 1))
                    << "background " << b.background << ", mix " << mix << ", x " << x;
            }
        }
    }
}

TEST(Pipeline, CrossFadePutsTheBlendColourBack) {
    setenv("DUVOD_FIXED_DT", "0.02", 1);
    EffectHarness fx;
    ASSERT_TRUE(fx.start(8, 8));
    ASSERT_TRUE(fx.setInput(Image(8, 8, {10, 20, 30, 255})));
    fx.set("Mix", 0.5f);
    ASSERT_TRUE(fx.render());
    // The harness checks the rest of the host's state after every call.
    float blendColor[4] = {-1, -1, -1, -1};
    glGetFloatv(GL_BLEND_COLOR, blendColor);
    for (float c : blendColor)
        EXPECT_EQ(c, 0.0f);
}

TEST(Pipeline, RunningFramesAllocateNothing) {
    setenv("DUVOD_FIXED_DT", "0.02", 1);
    EffectHarness fx;
    ASSERT_TRUE(fx.start(32, 32));
    fx.set("Show Words", 0.0f);
    fx.set("Mix", 0.5f);
    fx.set("Look", 0.0f); // "Auto Cut": the look changes every step
    Image input(32, 32, {0, 0, 0, 0});
    input.fillRect(8, 4, 20, 28, {200, 180, 160, 255});
    ASSERT_TRUE(fx.setInput(input));
    ASSERT_TRUE(fx.render(3)); // first frames build the word list, font and floor targets

    startCountingAllocations(); // every C++ allocation in the process, the plug-in's included
    const bool rendered = fx.render(60);
    const long allocations = stopCountingAllocations();
    ASSERT_TRUE(rendered);
    EXPECT_EQ(allocations, 0);
}

TEST(Pipeline, WordLayerPutsTheWordBehindOrInFrontOfThePerformer) {
    setenv("DUVOD_FIXED_DT", "0.02", 1);
    EffectHarness fx;
    ASSERT_TRUE(fx.start(128, 96));
    ASSERT_TRUE(fx.setInput(Image(128, 96, {0, 0, 0, 255})));
    fx.set("Subject Key", 5.0f); // the performer covers the whole frame...
    fx.set("Look", 3.0f);        // ...in flat grey 0.015
    fx.set("Floor Shadow", 0.0f);
    fx.set("Background", 2.0f); // "Black"
    fx.set("Word Gaps", 0.0f);  // every step shows its word
    fx.set("Word Size", 0.5f);
    fx.set("Word Layout", 2.0f); // "Center"
    fx.set("Word Y", 0.25f);
    auto brightPixels = [&] {
        const Image out = fx.output();
        int count = 0;
        for (size_t i = 0; i < out.rgba.size(); i += 4)
            count += out.rgba[i] > 200 ? 1 : 0;
        return count;
    };
    struct Case {
        const char* what;
        float layer, showWords, mix;
        bool next; // advance one step first
        bool visible;
    } cases[] = {
        {"behind the performer", 0, 1, 1, false, false},
        {"in front of the performer", 1, 1, 1, false, true},
        {"words off", 1, 0, 1, false, false},
        {"mix at 0.001 shows no word", 1, 1, 0.001f, false, false},
        {"alternate, odd step: in front", 2, 1, 1, true, true},
        {"alternate, even step: behind", 2, 1, 1, true, false},
    };
    for (const Case& c : cases) {
        fx.set("Word Layer", c.layer);
        fx.set("Show Words", c.showWords);
        fx.set("Mix", c.mix);
        if (c.next) {
            fx.set("Next", 1.0f);
            fx.set("Next", 0.0f);
        }
        ASSERT_TRUE(fx.render());
        if (c.visible) {
            EXPECT_GT(brightPixels(), 50) << c.what;
        } else {
            EXPECT_EQ(brightPixels(), 0) << c.what;
        }
    }
}
