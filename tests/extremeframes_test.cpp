// Frames of awkward sizes through plugMain: tiny and 8K outputs, inputs of
// another size than the output, padded inputs (HardwareWidth larger than
// Width), and viewports no GL can have. No failure, host GL state clean, and a
// picture that makes sense: opaque with the default background, and the input
// itself (never its padding) when "Mix" is 0.
#include "support/EffectHarness.h"

#include <gtest/gtest.h>

#include <utility>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using testsupport::EffectHarness;
using testsupport::Image;
using testsupport::Rgba8;

constexpr Rgba8 kPicture{90, 160, 40, 255};

struct FrameCase {
    const char* name;
    int outputWidth, outputHeight;
    int inputWidth, inputHeight;
    int hardwareWidth, hardwareHeight; // the allocated input texture
};

const FrameCase kCases[] = {
    {"Output1x1", 1, 1, 64, 36, 64, 36},
    {"Output3x2PaddedInput", 3, 2, 37, 21, 64, 32},
    {"Output8K", 7680, 4320, 640, 360, 640, 360},
    {"Output8KFromOnePaddedTexel", 7680, 4320, 1, 1, 4, 4},
    {"TallOutputFromWideInput", 33, 2000, 4097, 3, 4097, 3},
    {"SameSizePaddedInput", 160, 90, 160, 90, 256, 128},
    {"WiderHardwareOnly", 96, 54, 50, 54, 128, 54},
};

class ExtremeFrames : public ::testing::TestWithParam<FrameCase> {
  protected:
    // A uniform picture in the used part; the texture's padding (the host left it
    // empty) is anything but that picture.
    bool startWithInput(const FrameCase& c) {
        return harness.start(c.outputWidth, c.outputHeight) &&
               harness.setInput(Image(c.inputWidth, c.inputHeight, kPicture), c.hardwareWidth,
                                c.hardwareHeight);
    }

    EffectHarness harness;
};

// Output pixels whose sample lies at least half an input texel inside the used
// part; bilinear sampling at the very edge of a padded texture blends padding in.
bool samplesInsideUsedPart(int x, int y, const FrameCase& c) {
    const bool paddedX = c.hardwareWidth > c.inputWidth;
    const bool paddedY = c.hardwareHeight > c.inputHeight;
    const double u = (x + 0.5) / c.outputWidth, v = (y + 0.5) / c.outputHeight;
    return (!paddedX || u <= 1.0 - 0.5 / c.inputWidth) &&
           (!paddedY || v <= 1.0 - 0.5 / c.inputHeight);
}

TEST_P(ExtremeFrames, EffectDrawsAnOpaquePicture) {
    const FrameCase& c = GetParam();
    ASSERT_TRUE(startWithInput(c));
    harness.setBeatInfo(128.0f, 0.25f);
    ASSERT_TRUE(harness.render(2));
    const Image out = harness.output();
    ASSERT_EQ(out.width, c.outputWidth);
    size_t seeThrough = 0;
    for (size_t i = 3; i < out.rgba.size(); i += 4)
        seeThrough += out.rgba[i] != 255;
    EXPECT_EQ(seeThrough, 0u) << "the default background is opaque everywhere";
}

TEST_P(ExtremeFrames, MixZeroShowsTheInputAndNeverItsPadding) {
    const FrameCase& c = GetParam();
    ASSERT_TRUE(startWithInput(c));
    harness.set("Mix", 0.0f);
    ASSERT_TRUE(harness.render(1));
    const Image out = harness.output();
    size_t wrong = 0, checked = 0;
    std::string first;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            if (!samplesInsideUsedPart(x, y, c)) continue;
            ++checked;
            const Rgba8 p = out.at(x, y);
            bool same = true;
            for (int i = 0; i < 4; ++i)
                same = same && std::abs(p[i] - kPicture[i]) <= 1;
            if (!same && wrong++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                        std::to_string(p[0]) + " " + std::to_string(p[1]) + " " +
                        std::to_string(p[2]) + " " + std::to_string(p[3]);
        }
    EXPECT_GT(checked, 0u);
    EXPECT_EQ(wrong, 0u) << "first: " << first;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ExtremeFrames, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FrameCase>& param) {
                             return std::string(param.param.name);
                         });

// Viewports a host should never send: the frame still succeeds and leaves no GL error.
class AbsurdViewports : public ::testing::TestWithParam<std::pair<uint32_t, uint32_t>> {};

void renderAfterResize(uint32_t width, uint32_t height, float subjectKey) {
    EffectHarness harness;
    ASSERT_TRUE(harness.start(32, 18));
    ASSERT_TRUE(harness.setInput(Image(32, 18, kPicture)));
    harness.set("Subject Key", subjectKey);
    FFGLViewportStruct viewport{0, 0, width, height};
    FFMixed in;
    in.PointerValue = &viewport;
    harness.instance().call(FF_RESIZE, in, "resize");
    // The harness fails the test on any GL error or state left behind by the frame.
    EXPECT_TRUE(harness.render(2)) << width << "x" << height << ", Subject Key " << subjectKey;
}

TEST_P(AbsurdViewports, FrameAfterResizeSucceedsWithoutGlError) {
    const auto [width, height] = GetParam();
    renderAfterResize(width, height, 0.0f);
}

// The person key sizes its targets from the output: a viewport past the GL's largest
// once crashed the driver (found by fuzzing).
TEST(AbsurdViewportsPersonKey, WideAndShortFrameSucceeds) {
    renderAfterResize(1313754799u, 3u, 6.0f);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AbsurdViewports,
                         ::testing::Values(std::pair{0u, 0u}, std::pair{16385u, 16385u},
                                           std::pair{0x7FFFFFFFu, 0x7FFFFFFFu},
                                           std::pair{0x80000000u, 0x80000000u},
                                           std::pair{0xFFFFFFFFu, 0xFFFFFFFFu},
                                           std::pair{1313754799u, 3u}));

} // namespace
