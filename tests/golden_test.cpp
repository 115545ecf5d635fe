// Golden frames: whole 320x180 outputs of the plug-in, one per look, per word layout
// and per word motion, compared with stored pictures within a small tolerance.
// scripts/update-goldens.sh rewrites the stored pictures after an intended change; a
// mismatch leaves expected | actual | amplified difference in <build>/golden-diff/.
#include "host/Png.h"
#include "support/PngFile.h"
#include "support/EffectHarness.h"
#include "support/GoldenComparison.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace testsupport;

namespace {

constexpr int kWidth = 320, kHeight = 180;

struct Setting {
    const char* name;
    float value;
};

struct GoldenCase {
    const char* name;
    std::vector<Setting> settings;
    int frames; // at 60 frames per second and 120 bpm one step lasts 30 frames
};

// 12 frames put the word of step 0 at rest (its entrance takes 0.16 s) and give the
// automatic floor time to settle; 4 frames catch an entrance 0.05 s in; 42 frames
// reach step 1 at rest, where Auto Cut and Auto Vary pick another look and layout.
std::vector<GoldenCase> goldenCases() {
    return {
        {"auto-cut-step-1", {}, 42},
        {"look-natural", {{"Look", 1}}, 12},
        {"look-white-poster", {{"Look", 2}}, 12},
        {"look-black-silhouette", {{"Look", 3}}, 12},
        {"look-accent-silhouette", {{"Look", 4}}, 12},
        {"look-accent-rim", {{"Look", 5}}, 12},
        {"look-accent-offset", {{"Look", 6}}, 12},
        {"look-negative", {{"Look", 7}}, 12},
        {"look-tri-tone", {{"Look", 8}}, 12},
        {"layout-fill-width", {{"Word Layout", 1}}, 12},
        {"layout-center", {{"Word Layout", 2}}, 12},
        {"layout-left", {{"Word Layout", 3}}, 12},
        {"layout-right", {{"Word Layout", 4}}, 12},
        {"layer-in-front", {{"Word Layout", 2}, {"Word Layer", 1}}, 12},
        {"motion-slide", {{"Word Layout", 2}, {"Word Motion", 0}}, 4},
        {"motion-pop", {{"Word Layout", 2}, {"Word Motion", 1}}, 4},
        {"motion-wipe", {{"Word Layout", 2}, {"Word Motion", 2}}, 4},
    };
}

void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.name;
}

GoldenCase goldenCase(const std::string& name) {
    for (const GoldenCase& c : goldenCases())
        if (name == c.name) return c;
    ADD_FAILURE() << "no golden case " << name;
    return {};
}

// A fault the golden comparison must catch on any driver: a stored picture's case
// rendered with something wrong, as a regression would leave it.
struct FaultCase {
    const char* name;
    const char* golden;
    std::vector<Setting> fault; // on top of the golden case's own settings
};

// Word X moves the word by a share of the width (320 px), Word Y its baseline by a
// share of the height (180 px, default 0.13).
std::vector<FaultCase> faultCases() {
    return {
        {"word-1px-right", "layout-center", {{"Word X", 1.0f / 320}}},
        {"word-2px-right", "layout-center", {{"Word X", 2.0f / 320}}},
        {"word-3px-left", "layout-right", {{"Word X", -3.0f / 320}}},
        {"word-2px-up", "layer-in-front", {{"Word Y", 0.13f + 2.0f / 180}}},
        {"word-colour-4pc-darker",
         "look-natural",
         {{"Word Color", 0.96f}, {"Word Color_green", 0.96f}, {"Word Color_blue", 0.96f}}},
        {"accent-colour-4pc-darker", "look-accent-silhouette", {{"Accent Color", 0.93f}}},
        {"missing-shadow", "look-black-silhouette", {{"Floor Shadow", 0.0f}}},
        {"fainter-shadow", "auto-cut-step-1", {{"Floor Shadow", 0.6f}}},
    };
}

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

struct Vec2 {
    float x, y;
};

float segmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    const float abx = b.x - a.x, aby = b.y - a.y, apx = p.x - a.x, apy = p.y - a.y;
    const float len2 = abx * abx + aby * aby;
    const float t = len2 > 0 ? std::clamp((apx * abx + apy * aby) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(apx - abx * t, apy - aby * t);
}

// One round-ended stroke of the figure, in units of the picture height, y up.
struct Stroke {
    Vec2 a, b;
    float radius;
    float r, g, b_;
};

// A standing figure, feet 10 % above the bottom, left of centre so its shadow shows;
// bright shirt, dark trousers and a striped band give the looks light, dark and detail.
std::vector<Stroke> figureStrokes() {
    const float cx = 0.72f;
    const float skinR = 0.92f, skinG = 0.72f, skinB = 0.60f;
    return {
        {{cx - 0.04f, 0.45f}, {cx - 0.07f, 0.27f}, 0.034f, 0.16f, 0.17f, 0.30f},
        {{cx - 0.07f, 0.27f}, {cx - 0.09f, 0.12f}, 0.028f, 0.16f, 0.17f, 0.30f},
        {{cx + 0.04f, 0.45f}, {cx + 0.06f, 0.27f}, 0.034f, 0.16f, 0.17f, 0.30f},
        {{cx + 0.06f, 0.27f}, {cx + 0.09f, 0.12f}, 0.028f, 0.16f, 0.17f, 0.30f},
        {{cx - 0.09f, 0.11f}, {cx - 0.14f, 0.105f}, 0.018f, 0.05f, 0.05f, 0.06f},
        {{cx + 0.09f, 0.11f}, {cx + 0.14f, 0.105f}, 0.018f, 0.05f, 0.05f, 0.06f},
        {{cx, 0.47f}, {cx, 0.66f}, 0.075f, 0.95f, 0.86f, 0.30f},
        {{cx - 0.07f, 0.57f}, {cx + 0.07f, 0.57f}, 0.014f, 0.80f, 0.18f, 0.14f},
        {{cx - 0.07f, 0.50f}, {cx + 0.07f, 0.50f}, 0.014f, 0.80f, 0.18f, 0.14f},
        {{cx, 0.68f}, {cx, 0.74f}, 0.025f, skinR, skinG, skinB},
        {{cx - 0.08f, 0.68f}, {cx - 0.17f, 0.55f}, 0.024f, skinR, skinG, skinB},
        {{cx - 0.17f, 0.55f}, {cx - 0.15f, 0.40f}, 0.021f, skinR, skinG, skinB},
        {{cx + 0.08f, 0.68f}, {cx + 0.19f, 0.75f}, 0.024f, skinR, skinG, skinB},
        {{cx + 0.19f, 0.75f}, {cx + 0.23f, 0.89f}, 0.021f, skinR, skinG, skinB},
        {{cx, 0.81f}, {cx, 0.81f}, 0.062f, skinR, skinG, skinB},
        {{cx - 0.03f, 0.86f}, {cx + 0.03f, 0.865f}, 0.04f, 0.22f, 0.13f, 0.09f},
    };
}

// Premultiplied over of one antialiased, centre-lit stroke into a float RGBA picture.
void drawStroke(std::vector<float>& picture, int width, int height, const Stroke& s) {
    const float scale = float(height);
    const float radius = s.radius * scale;
    const Vec2 a{s.a.x * scale, s.a.y * scale}, b{s.b.x * scale, s.b.y * scale};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float sd = segmentDistance({x + 0.5f, y + 0.5f}, a, b) - radius;
            const float cover = std::clamp(0.5f - sd, 0.0f, 1.0f);
            if (cover <= 0.0f) continue;
            const float shade = 0.7f + 0.3f * std::clamp(-sd / radius, 0.0f, 1.0f);
            float* p = &picture[(size_t(y) * size_t(width) + size_t(x)) * 4];
            const float keep = 1.0f - cover;
            p[0] = s.r * shade * cover + p[0] * keep;
            p[1] = s.g * shade * cover + p[1] * keep;
            p[2] = s.b_ * shade * cover + p[2] * keep;
            p[3] = cover + p[3] * keep;
        }
}

/// The performer: a figure keyed in alpha over transparent, premultiplied, bottom row first.
Image keyedFigure(int width, int height) {
    std::vector<float> picture(size_t(width) * size_t(height) * 4, 0.0f);
    for (const Stroke& s : figureStrokes())
        drawStroke(picture, width, height, s);
    Image image(width, height);
    for (size_t i = 0; i < picture.size(); ++i)
        image.rgba[i] = uint8_t(std::lround(std::clamp(picture[i], 0.0f, 1.0f) * 255.0f));
    return image;
}

std::filesystem::path goldenPath(const std::string& name) {
    return std::filesystem::path(sourceDir()) / "tests" / "golden" / (name + ".png");
}

std::filesystem::path diffPath(const std::string& name) {
    return std::filesystem::path(binaryDir()) / "golden-diff" / (name + ".png");
}

/// A stored picture, bottom row first; empty when the file is missing or unreadable.
Image readPng(const std::filesystem::path& path) {
    return bottomUpImage(readPngFile(path.string()));
}

/// Expected | actual | difference (x16, alpha folded into every colour channel), side by side.
Image sideBySide(const Image& expected, const Image& actual) {
    const int w = actual.width, h = actual.height;
    Image out(w * 3, h, {0, 0, 0, 255});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba8 e = expected.width == w && expected.height == h ? expected.at(x, y)
                                                                        : Rgba8{0, 0, 0, 255};
            const Rgba8 a = actual.at(x, y);
            const int da = std::abs(int(e[3]) - int(a[3]));
            Rgba8 diff{0, 0, 0, 255};
            for (size_t c = 0; c < 3; ++c)
                diff[c] =
                    uint8_t(std::min(255, 16 * std::max(da, std::abs(int(e[c]) - int(a[c])))));
            out.set(x, y, e);
            out.set(x + w, y, a);
            out.set(x + 2 * w, y, diff);
        }
    return out;
}

bool updating() {
    const char* v = std::getenv("BLAZONET_UPDATE_GOLDENS");
    return v && std::string(v) == "1";
}

template <typename Case> std::string testName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

/// The frame of `c`, rendered by a fresh instance on the keyed figure.
void renderFrame(const GoldenCase& c, Image& out) {
    // Read once per process, before the first frame: every frame steps exactly 1/60 s.
    setenv("DUVOD_FIXED_DT", "0.0166666667", 1);
    EffectHarness fx;
    ASSERT_TRUE(fx.start(kWidth, kHeight));
    fx.set("Word Gaps", 0.0f); // every step shows its word
    for (const Setting& s : c.settings)
        fx.set(s.name, s.value);
    ASSERT_TRUE(fx.setInput(keyedFigure(kWidth, kHeight)));
    fx.setBeatInfo(120.0f, 0.0f); // a standing bar phase: free-running at 120 bpm
    ASSERT_TRUE(fx.render(c.frames));
    out = fx.output();
}

/// Success when `actual` matches the stored picture; otherwise the side-by-side is written.
::testing::AssertionResult matchesStoredPicture(const std::string& name, const Image& actual) {
    const Image expected = readPng(goldenPath(name));
    const GoldenDifference d = compareWithGolden(expected, actual);
    std::printf("[golden] %s: %s\n", name.c_str(), describe(d).c_str());
    if (d.matches()) return ::testing::AssertionSuccess();

    std::filesystem::create_directories(diffPath(name).parent_path());
    const Image diff = sideBySide(expected, actual);
    if (!host::writePng(diffPath(name).string(), diff.width, diff.height, diff.rgba))
        return ::testing::AssertionFailure() << "cannot write " << diffPath(name);
    if (!d.sameSize)
        return ::testing::AssertionFailure()
               << goldenPath(name) << " is missing or not " << actual.width << "x" << actual.height
               << "; run scripts/update-goldens.sh to make it. Actual frame in " << diffPath(name);
    return ::testing::AssertionFailure()
           << name << ": " << describe(d)
           << ". Expected | actual | difference x16: " << diffPath(name)
           << "\nAfter an intended change run scripts/update-goldens.sh.";
}

class Golden : public ::testing::TestWithParam<GoldenCase> {};
class GoldenFault : public ::testing::TestWithParam<FaultCase> {};

} // namespace

TEST_P(Golden, FrameMatchesTheStoredPicture) {
    const GoldenCase& c = GetParam();
    Image actual;
    renderFrame(c, actual);
    ASSERT_FALSE(HasFatalFailure());
    if (updating()) {
        const std::string path = goldenPath(c.name).string();
        ASSERT_TRUE(host::writePng(path, actual.width, actual.height, actual.rgba)) << path;
        std::printf("[golden] wrote %s\n", path.c_str());
        return;
    }
    EXPECT_TRUE(matchesStoredPicture(c.name, actual));
}

INSTANTIATE_TEST_SUITE_P(Frames, Golden, ::testing::ValuesIn(goldenCases()), testName<GoldenCase>);

TEST_P(GoldenFault, FrameNoLongerMatches) {
    const FaultCase& f = GetParam();
    GoldenCase c = goldenCase(f.golden);
    c.settings.insert(c.settings.end(), f.fault.begin(), f.fault.end());
    Image actual;
    renderFrame(c, actual);
    ASSERT_FALSE(HasFatalFailure());
    const GoldenDifference d = compareWithGolden(readPng(goldenPath(f.golden)), actual);
    ASSERT_TRUE(d.sameSize) << goldenPath(f.golden);
    std::printf("[fault] %s against %s: %s\n", f.name, f.golden, describe(d).c_str());
    EXPECT_FALSE(d.matches()) << f.name << " passes as " << f.golden << ": " << describe(d);
}

INSTANTIATE_TEST_SUITE_P(Frames, GoldenFault, ::testing::ValuesIn(faultCases()),
                         testName<FaultCase>);
