// The person key on a real clip of people walking in a hall (OpenCV's vtest.avi from Debian's
// opencv-doc, 768×576 at 10 fps; fetched by scripts/fetch-stage-photos.sh): through plugMain,
// frame after frame, how much of what is keyed stays keyed from one frame to the next, and
// that the keyed area holds up while the people walk.
#include "support/EffectHarness.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testsupport::EffectHarness;
using testsupport::Image;

constexpr int kWidth = 768, kHeight = 576;
constexpr int kSettle = 60; ///< frames for the key to find everyone before measuring
constexpr int kFrames = 40; ///< measured

/// The first `frames` frames of the clip, bottom row first; fewer when it cannot be read.
std::vector<Image> decodeClip(const std::string& path, int frames) {
    const std::string command = "ffmpeg -v error -nostdin -i '" + path + "' -frames:v " +
                                std::to_string(frames) + " -vf vflip -f rawvideo -pix_fmt rgba -";
    std::vector<Image> clip;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return clip;
    for (int f = 0; f < frames; ++f) {
        Image frame(kWidth, kHeight);
        if (std::fread(frame.rgba.data(), 1, frame.rgba.size(), pipe) != frame.rgba.size()) break;
        clip.push_back(std::move(frame));
    }
    pclose(pipe);
    return clip;
}

/// Keyed pixels of the accent silhouette on black: red at least half the accent's 247.
std::vector<uint8_t> keyedPixels(const Image& out) {
    std::vector<uint8_t> keyed(size_t(out.width) * size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            keyed[size_t(y) * size_t(out.width) + size_t(x)] = out.at(x, y)[0] >= 124;
    return keyed;
}

/// A frame keying less than this share of itself (a tenth of a walker) has lost everyone.
constexpr double kEmptyArea = 0.001;

/// The key's frame-to-frame figures over a clip.
struct Steadiness {
    double meanStay = 0, worstStay = 1; ///< share of the keyed pixels still keyed next frame
    double meanArea = 0, leastArea = 1; ///< keyed share of the frame
    int emptyFrames = 0;                ///< frames keying less than kEmptyArea
};

Steadiness measure(const std::vector<std::vector<uint8_t>>& keyed) {
    Steadiness s;
    int pairs = 0;
    for (size_t f = 0; f < keyed.size(); ++f) {
        const double area =
            double(std::count(keyed[f].begin(), keyed[f].end(), 1)) / double(keyed[f].size());
        s.meanArea += area / double(keyed.size());
        s.leastArea = std::min(s.leastArea, area);
        s.emptyFrames += area < kEmptyArea;
        if (f == 0) continue;
        size_t before = 0, kept = 0;
        for (size_t i = 0; i < keyed[f].size(); ++i) {
            before += keyed[f - 1][i];
            kept += keyed[f - 1][i] & keyed[f][i];
        }
        const double stay = before ? double(kept) / double(before) : 0.0;
        s.meanStay += stay;
        s.worstStay = std::min(s.worstStay, stay);
        ++pairs;
    }
    s.meanStay = pairs ? s.meanStay / pairs : 0.0;
    return s;
}

// With each walker followed and cut at their own scale, frames 60-99 gave: mean stay 0.89,
// worst 0.54, mean area 0.95 %, least 0.40 %, no frame keying nobody. The whole-frame key
// alone kept a few walkers in patches and lost them all on 8 of the 40 frames (mean stay
// 0.65, worst 0, mean area 0.76 %): these bounds fail it.
constexpr double kLeastMeanStay = 0.8;
constexpr double kLeastWorstStay = 0.4;
constexpr double kLeastMeanArea = 0.007;
constexpr int kMostEmptyFrames = 0;

TEST(StageClip, PeopleWalkingStayKeyedFromFrameToFrame) {
    const std::string clip = std::string(testsupport::binaryDir()) + "/stage-photos/vtest.avi";
    const std::vector<Image> frames = decodeClip(clip, kSettle + kFrames);
    ASSERT_EQ(int(frames.size()), kSettle + kFrames) << "cannot decode " << clip;
    setenv("DUVOD_FIXED_DT", "0.1", 1); // the clip's own 10 frames a second
    EffectHarness fx;
    ASSERT_TRUE(fx.start(kWidth, kHeight));
    fx.showPersonKeyOnly();
    std::vector<std::vector<uint8_t>> keyed;
    for (const Image& frame : frames) {
        ASSERT_TRUE(fx.setInput(frame));
        ASSERT_TRUE(fx.render(1));
        if (&frame - frames.data() < kSettle) continue;
        keyed.push_back(keyedPixels(fx.output()));
    }
    const Steadiness s = measure(keyed);
    std::printf("[          ] %d frames of people walking: keyed pixels still keyed a frame "
                "later mean %.3f, worst %.3f; keyed area mean %.2f %%, least %.2f %%; "
                "%d frames keying nobody\n",
                kFrames, s.meanStay, s.worstStay, 100 * s.meanArea, 100 * s.leastArea,
                s.emptyFrames);
    EXPECT_GE(s.meanStay, kLeastMeanStay);
    EXPECT_GE(s.worstStay, kLeastWorstStay);
    EXPECT_GE(s.meanArea, kLeastMeanArea);
    EXPECT_LE(s.emptyFrames, kMostEmptyFrames) << "the people must stay keyed";
}

TEST(StageClip, MeasureCountsWhatStaysAndTheLeastArea) {
    // Four pixels; the second frame keeps one of the two keyed, the third keeps both, the
    // fourth loses everything.
    const std::vector<std::vector<uint8_t>> keyed = {
        {1, 1, 0, 0}, {1, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 0, 0}};
    const Steadiness s = measure(keyed);
    EXPECT_DOUBLE_EQ(s.meanStay, 0.5);
    EXPECT_DOUBLE_EQ(s.worstStay, 0.0);
    EXPECT_DOUBLE_EQ(s.meanArea, 0.375);
    EXPECT_DOUBLE_EQ(s.leastArea, 0.0);
    EXPECT_EQ(s.emptyFrames, 1);
    EXPECT_DOUBLE_EQ(measure({{0, 0}, {1, 0}}).worstStay, 0.0) << "nothing keyed before";
}

} // namespace
