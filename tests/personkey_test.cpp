// The "Person (AI)" subject key through plugMain on the built plug-in: the option as a
// host lists it, a photograph of a person keyed out of its background, the floor shadow
// and the automatic floor following the person, switching keys on a live instance, and
// tiny, 8K and padded frames. The harness checks the host's GL state after every call.
#include "support/PngFile.h"
#include "support/EffectHarness.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

constexpr float kPersonKey = 6.0f;
constexpr float kGreenScreen = 3.0f;
constexpr float kWholePicture = 5.0f;
// "Look" and "Background" element values.
constexpr float kNatural = 1.0f, kBlackSilhouette = 3.0f, kAccentSilhouette = 4.0f;
constexpr float kBlack = 2.0f, kWhite = 3.0f, kTransparent = 5.0f;

/// A photograph from the test-photos folder as an Image (bottom row first); empty on failure.
Image loadPhoto(const char* name) {
    return bottomUpImage(loadTestPhoto(name));
}

/// The astronaut photograph, read once per process.
const Image& astronaut() {
    static const Image photo = loadPhoto("astronaut.png");
    return photo;
}

/// Draws `photo` area-averaged into the rectangle x0 <= x < x0 + w, y0 <= y < y0 + h.
void placePhoto(Image& frame, const Image& photo, int x0, int y0, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int sx0 = x * photo.width / w, sx1 = std::max(sx0 + 1, (x + 1) * photo.width / w);
            const int sy0 = y * photo.height / h,
                      sy1 = std::max(sy0 + 1, (y + 1) * photo.height / h);
            std::array<int, 4> sum{};
            for (int sy = sy0; sy < sy1; ++sy)
                for (int sx = sx0; sx < sx1; ++sx) {
                    const Rgba8 p = photo.at(sx, sy);
                    for (size_t i = 0; i < 4; ++i)
                        sum[i] += p[i];
                }
            const int n = (sx1 - sx0) * (sy1 - sy0);
            if (x0 + x >= 0 && x0 + x < frame.width && y0 + y >= 0 && y0 + y < frame.height)
                frame.set(x0 + x, y0 + y,
                          {uint8_t(sum[0] / n), uint8_t(sum[1] / n), uint8_t(sum[2] / n),
                           uint8_t(sum[3] / n)});
        }
}

/// The photograph scaled to fill a w x h picture.
Image scaledPhoto(const Image& photo, int w, int h) {
    Image out(w, h);
    placePhoto(out, photo, 0, 0, w, h);
    return out;
}

Image mirrored(const Image& image) {
    Image out(image.width, image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            out.set(image.width - 1 - x, y, image.at(x, y));
    return out;
}

/// A box as fractions of the picture, top-left origin (as one reads a photograph).
struct Box {
    double x0, y0, x1, y1;
};

/// Mean of each channel (0 to 255) over a box of the output.
std::array<double, 4> meanIn(const Image& image, Box b) {
    std::array<double, 4> sum{};
    int n = 0;
    for (int y = int(b.y0 * image.height); y < int(b.y1 * image.height); ++y)
        for (int x = int(b.x0 * image.width); x < int(b.x1 * image.width); ++x, ++n) {
            const Rgba8 p = image.at(x, image.height - 1 - y);
            for (size_t i = 0; i < 4; ++i)
                sum[i] += p[i];
        }
    for (double& s : sum)
        s = n ? s / n : -1.0;
    return sum;
}

/// Largest difference of any channel between two pictures of one size, and how many
/// channels differ by more than `tolerance`.
struct Difference {
    int largest = 0;
    size_t over = 0;
};

Difference compare(const Image& a, const Image& b, int tolerance) {
    Difference d;
    if (a.rgba.size() != b.rgba.size()) return {256, a.rgba.size() + b.rgba.size()};
    for (size_t i = 0; i < a.rgba.size(); ++i) {
        const int e = std::abs(int(a.rgba[i]) - int(b.rgba[i]));
        d.largest = std::max(d.largest, e);
        d.over += e > tolerance;
    }
    return d;
}

/// The settings every test here starts from: nothing moves from frame to frame (no
/// words, no flash, one look, one background), so a frame depends only on its input.
void holdStill(EffectHarness& fx, float look, float background) {
    fx.set("Show Words", 0.0f);
    fx.set("Look", look);
    fx.set("Background", background);
    fx.set("Beat Flash", 0.0f);
}

// ---- The option as a host sees it --------------------------------------------------------

TEST(PersonKeyOption, SeventhSubjectKeyAfterTheSixBefore) {
    const std::vector<host::ParameterInfo> table = pluginLibrary().parameters();
    const host::ParameterInfo* key = nullptr;
    for (const host::ParameterInfo& p : table)
        if (p.name == "Subject Key") key = &p;
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->type, FF_TYPE_OPTION);
    EXPECT_FLOAT_EQ(key->defaultValue, 0.0f) << "the default stays the input's alpha";
    EXPECT_FLOAT_EQ(key->maximum, 6.0f);
    const char* const expected[] = {"Input Alpha (keyed)", "Bright Subject", "Dark Subject",
                                    "Green Screen",        "Blue Screen",    "Whole Picture",
                                    "Person (AI)"};
    ASSERT_EQ(key->optionNames.size(), std::size(expected));
    ASSERT_EQ(key->optionValues.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(key->optionNames[i], expected[i]) << "element " << i;
        EXPECT_EQ(key->optionValues[i], float(i)) << expected[i];
    }
}

TEST(PersonKeyOption, HostReadsTheChoiceBack) {
    EffectHarness fx;
    ASSERT_TRUE(fx.start(16, 16));
    const int32_t key = fx.parameter("Subject Key");
    ASSERT_GE(key, 0);
    fx.set("Subject Key", kPersonKey);
    EXPECT_FLOAT_EQ(fx.instance().getFloat(uint32_t(key)), kPersonKey);
    EXPECT_EQ(fx.instance().display(uint32_t(key)), "Person (AI)");
}

// ---- Sense on a photograph ---------------------------------------------------------------

// Eileen Collins in an orange suit before a grey backdrop (boxes as in the reference net's
// test on the same photograph).
const Box kFace{0.36, 0.14, 0.52, 0.33};
const Box kSuit{0.12, 0.63, 0.58, 0.97};
const Box kBackdrop{0.59, 0.04, 0.72, 0.27};
const Box kCorner{0.0, 0.0, 0.12, 0.23};

class PersonOnPhoto : public ::testing::Test {
  protected:
    static constexpr int kSize = 192;

    void SetUp() override {
        ASSERT_FALSE(astronaut().rgba.empty());
        ASSERT_TRUE(fx.start(kSize, kSize));
        ASSERT_TRUE(fx.setInput(astronaut()));
        fx.set("Floor Shadow", 0.0f);
    }

    Image renderWith(float key, float look, float background) {
        holdStill(fx, look, background);
        fx.set("Subject Key", key);
        EXPECT_TRUE(fx.render(2));
        return fx.output();
    }

    EffectHarness fx;
};

TEST_F(PersonOnPhoto, PersonInAccentBackgroundBlack) {
    const Image out = renderWith(kPersonKey, kAccentSilhouette, kBlack);
    // The accent silhouette is (0.97, 0.04, 0.04) where the matte is 1, black where it is 0.
    for (const Box& b : {kFace, kSuit}) {
        const auto m = meanIn(out, b);
        EXPECT_GT(m[0], 0.85 * 247) << "person box at " << b.x0 << ", " << b.y0;
        EXPECT_LT(m[1], 25.0);
        EXPECT_NEAR(m[3], 255.0, 1.0);
        std::printf("[          ] person box %.2f,%.2f: mean red %.1f\n", b.x0, b.y0, m[0]);
    }
    for (const Box& b : {kBackdrop, kCorner}) {
        const auto m = meanIn(out, b);
        EXPECT_LT(m[0], 0.1 * 247) << "background box at " << b.x0 << ", " << b.y0;
        EXPECT_NEAR(m[3], 255.0, 1.0);
        std::printf("[          ] background box %.2f,%.2f: mean red %.1f\n", b.x0, b.y0, m[0]);
    }
}

TEST_F(PersonOnPhoto, WholePictureKeepsTheBackgroundThePersonKeyDrops) {
    // Same frame, the key the only change: the backdrop turns from kept to gone.
    const Image whole = renderWith(kWholePicture, kAccentSilhouette, kBlack);
    EXPECT_GT(meanIn(whole, kCorner)[0], 0.95 * 247);
    EXPECT_GT(meanIn(whole, kBackdrop)[0], 0.95 * 247);
    const Image person = renderWith(kPersonKey, kAccentSilhouette, kBlack);
    EXPECT_LT(meanIn(person, kCorner)[0], 0.1 * 247);
    EXPECT_LT(meanIn(person, kBackdrop)[0], 0.1 * 247);
}

TEST_F(PersonOnPhoto, TransparentBackgroundLeavesAlphaOnlyOnThePerson) {
    const Image out = renderWith(kPersonKey, kNatural, kTransparent);
    for (const Box& b : {kFace, kSuit}) {
        const auto m = meanIn(out, b);
        EXPECT_GT(m[3], 0.85 * 255) << "person box at " << b.x0 << ", " << b.y0;
        // "Natural" shows the performer's own colours: the orange suit, a lit face.
        EXPECT_GT(m[0], 60.0);
    }
    for (const Box& b : {kBackdrop, kCorner}) {
        const auto m = meanIn(out, b);
        EXPECT_LT(m[3], 0.1 * 255) << "background box at " << b.x0 << ", " << b.y0;
    }
    // Premultiplied output: no colour without alpha anywhere.
    size_t colourWithoutAlpha = 0;
    for (size_t i = 0; i < out.rgba.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            colourWithoutAlpha += out.rgba[i + c] > out.rgba[i + 3] + 1;
    EXPECT_EQ(colourWithoutAlpha, 0u);
}

TEST_F(PersonOnPhoto, ThresholdShapesTheMatte) {
    // The matte is smoothstep(thr - soft, thr + soft, p): a threshold above every p keys
    // nothing in; a threshold of 0 keys every p >= 0 in, at least by half.
    // The Windows host test expects the same black frame from the DLL.
    fx.set("Key Softness", 0.0f);
    fx.set("Key Threshold", 1.0f);
    const Image none = renderWith(kPersonKey, kAccentSilhouette, kBlack);
    size_t notBlack = 0;
    for (int y = 0; y < none.height; ++y)
        for (int x = 0; x < none.width; ++x)
            notBlack += !nearRgba(none.at(x, y), {0, 0, 0, 1}, 1);
    EXPECT_EQ(notBlack, 0u);
    // Threshold 0, softness 0.5: the backdrop (p near 0) is keyed in by half, the suit
    // (p near 1) wholly.
    fx.set("Key Threshold", 0.0f);
    fx.set("Key Softness", 0.5f);
    const Image half = renderWith(kPersonKey, kAccentSilhouette, kBlack);
    EXPECT_NEAR(meanIn(half, kCorner)[0], 0.5 * 247, 8.0);
    EXPECT_NEAR(meanIn(half, kBackdrop)[0], 0.5 * 247, 8.0);
    EXPECT_GT(meanIn(half, kSuit)[0], 0.97 * 247);
}

// ---- Floor shadow and automatic floor ----------------------------------------------------

// A small figure (the astronaut scaled down) on a flat light wall, her lower edge at 35 %
// of the height; "Floor Y" is left lower, so only a floor found on the person puts the
// shadow at her feet.
class PersonShadow : public ::testing::Test {
  protected:
    static constexpr int kW = 320, kH = 180;
    static constexpr int kFigureX0 = 90, kFigureW = 90, kFigureH = 90;
    static constexpr int kFeetY = 63;           // 35 % of 180
    static constexpr float kManualFloor = 0.2f; // its shadow reaches the bottom rows

    void SetUp() override {
        ASSERT_FALSE(astronaut().rgba.empty());
        input = Image(kW, kH, {200, 200, 196, 255});
        placePhoto(input, astronaut(), kFigureX0, kFeetY, kFigureW, kFigureH);
    }

    /// Four frames (the floor estimate eases in) with one key and shadow strength.
    Image render(float key, float shadow, bool autoFloor = true) {
        EffectHarness fx;
        if (!fx.start(kW, kH) || !fx.setInput(input)) return {};
        holdStill(fx, kBlackSilhouette, kWhite);
        fx.set("Subject Key", key);
        fx.set("Auto Floor", autoFloor ? 1.0f : 0.0f);
        fx.set("Floor Y", kManualFloor);
        fx.set("Floor Shadow", shadow);
        EXPECT_TRUE(fx.render(4));
        return fx.output();
    }

    /// Total darkening of `shadowed` against `plain` over x0 <= x < x1, y0 <= y < y1.
    static long darkening(const Image& shadowed, const Image& plain, int x0, int x1, int y0,
                          int y1) {
        long sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (size_t c = 0; c < 3; ++c)
                    sum += std::max(0, int(plain.at(x, y)[c]) - int(shadowed.at(x, y)[c]));
        return sum;
    }

    Image input;
};

TEST_F(PersonShadow, FallsJustBelowTheFeetAndNowhereElse) {
    const Image lit = render(kPersonKey, 0.0f);
    const Image shadowed = render(kPersonKey, 1.0f);
    ASSERT_EQ(lit.width, kW);
    ASSERT_EQ(shadowed.width, kW);
    const int figureMid = kFigureX0 + kFigureW / 2;
    // Down and to the right of the feet, within a few rows of the floor line.
    const long nearFeet =
        darkening(shadowed, lit, figureMid, kFigureX0 + kFigureW + 40, kFeetY - 14, kFeetY - 2);
    // Far below the floor line (where "Floor Y" would have put it), and off to the left.
    const long farBelow = darkening(shadowed, lit, 0, kW, 0, 14);
    const long farLeft = darkening(shadowed, lit, 0, kFigureX0 - 30, 0, kFeetY);
    // Above the floor line, away from the figure.
    const long aboveRight =
        darkening(shadowed, lit, kFigureX0 + kFigureW + 20, kW, kFeetY + 10, kH);
    std::printf("[          ] darkening near the feet %ld, far below %ld, far left %ld, "
                "above right %ld\n",
                nearFeet, farBelow, farLeft, aboveRight);
    EXPECT_GT(nearFeet, 20L * 12 * 3) << "on average 20 levels darker just below the feet";
    EXPECT_EQ(farBelow, 0);
    EXPECT_EQ(farLeft, 0);
    EXPECT_EQ(aboveRight, 0);
}

TEST_F(PersonShadow, WithoutAutoFloorItFallsAtFloorYInstead) {
    // The rows that stay lit above are where the manual floor line puts the shadow.
    const Image lit = render(kPersonKey, 0.0f, false);
    const Image shadowed = render(kPersonKey, 1.0f, false);
    ASSERT_EQ(lit.width, kW);
    ASSERT_EQ(shadowed.width, kW);
    const long nearFeet = darkening(shadowed, lit, 0, kW, kFeetY - 14, kFeetY - 2);
    const long farBelow = darkening(shadowed, lit, 0, kW, 0, 14);
    std::printf("[          ] manual floor: darkening near the feet %ld, far below %ld\n", nearFeet,
                farBelow);
    EXPECT_EQ(nearFeet, 0);
    EXPECT_GT(farBelow, 0);
}

TEST_F(PersonShadow, AbsentWithoutAFloorToFindOrWithoutStrength) {
    struct Case {
        const char* what;
        float key, shadow;
    } cases[] = {
        {"whole picture: the performer covers all", kWholePicture, 1.0f},
        {"person key, no shadow", kPersonKey, 0.0f},
    };
    const Image reference = render(kPersonKey, 0.0f);
    for (const Case& c : cases) {
        const Image out = render(c.key, c.shadow);
        ASSERT_EQ(out.width, kW) << c.what;
        const Image plain = c.key == kPersonKey ? reference : render(c.key, 0.0f);
        const long below = darkening(out, plain, 0, kW, 0, kFeetY);
        EXPECT_EQ(below, 0) << c.what;
    }
}

// ---- Switching keys on a live instance ---------------------------------------------------

TEST(PersonKeySwitching, EveryFrameSucceedsAndTheMatteIsBackAtOnce) {
    ASSERT_FALSE(astronaut().rgba.empty());
    constexpr int kSize = 128;
    const Image left = scaledPhoto(astronaut(), kSize, kSize);
    const Image right = mirrored(left); // the person moves between the person-key stretches
    auto setUp = [&](EffectHarness& fx) {
        holdStill(fx, kAccentSilhouette, kBlack);
        fx.set("Floor Shadow", 0.0f);
        fx.set("Auto Floor", 0.0f);
    };
    // What the first frame of a person key on each input must look like.
    auto freshFrame = [&](const Image& input) {
        EffectHarness fresh;
        if (!fresh.start(kSize, kSize) || !fresh.setInput(input)) return Image();
        setUp(fresh);
        fresh.set("Subject Key", kPersonKey);
        EXPECT_TRUE(fresh.render(1));
        return fresh.output();
    };
    const Image freshLeft = freshFrame(left), freshRight = freshFrame(right);
    ASSERT_GT(compare(freshLeft, freshRight, 8).over, 1000u) << "the inputs must differ";
    std::printf("[          ] 128x128 first frame: face red %.1f\n", meanIn(freshLeft, kFace)[0]);
    EXPECT_GT(meanIn(freshLeft, kFace)[0], 0.85 * 247);

    EffectHarness fx;
    ASSERT_TRUE(fx.start(kSize, kSize));
    setUp(fx);
    struct Step {
        float key;
        const Image* input;
        const Image* firstFrame; // what the step's first frame must be, or null
    } steps[] = {
        {kPersonKey, &left, &freshLeft},   {kGreenScreen, &right, nullptr},
        {kPersonKey, &right, &freshRight}, {kWholePicture, &left, nullptr},
        {kPersonKey, &left, &freshLeft},
    };
    // The photograph's top-left corner is backdrop: black under the person key, kept by the
    // others (the photograph has no green to key out).
    const Box corner = kCorner;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        ASSERT_TRUE(fx.setInput(*s.input));
        fx.set("Subject Key", s.key);
        for (int frame = 0; frame < 3; ++frame) {
            ASSERT_TRUE(fx.render(1)) << "step " << i << " frame " << frame;
            const Image out = fx.output();
            const double cornerRed =
                meanIn(out, s.input == &left ? corner : Box{0.88, 0.0, 1.0, 0.23})[0];
            if (s.key == kPersonKey)
                EXPECT_LT(cornerRed, 25.0) << "step " << i << " frame " << frame;
            else
                EXPECT_GT(cornerRed, 200.0) << "step " << i << " frame " << frame;
            if (frame == 0 && s.firstFrame) {
                const Difference d = compare(out, *s.firstFrame, 2);
                EXPECT_EQ(d.over, 0u) << "step " << i << ": first frame back on the person key "
                                      << "differs from a fresh instance's by up to " << d.largest;
            }
        }
    }
}

// ---- Awkward frame sizes -----------------------------------------------------------------

struct FrameCase {
    const char* name;
    int outputWidth, outputHeight;
    int inputWidth, inputHeight;
    int hardwareWidth, hardwareHeight; // the allocated input texture
    int frames;
};

const FrameCase kFrameCases[] = {
    {"Output1x1", 1, 1, 64, 36, 64, 36, 2},
    {"Input1x1", 64, 36, 1, 1, 1, 1, 2},
    {"SameSizePaddedInput", 160, 90, 160, 90, 256, 128, 2},
    {"PaddedInputOfOtherSize", 96, 54, 150, 84, 256, 96, 2},
    {"WiderHardwareOnly", 96, 96, 90, 90, 128, 90, 2},
};

// Output pixels whose sample lies at least half an input texel inside the used part;
// bilinear sampling at the very edge of a padded texture blends padding in.
bool samplesInsideUsedPart(int x, int y, const FrameCase& c) {
    const bool paddedX = c.hardwareWidth > c.inputWidth;
    const bool paddedY = c.hardwareHeight > c.inputHeight;
    const double u = (x + 0.5) / c.outputWidth, v = (y + 0.5) / c.outputHeight;
    return (!paddedX || u <= 1.0 - 0.5 / c.inputWidth) &&
           (!paddedY || v <= 1.0 - 0.5 / c.inputHeight);
}

class PersonKeyFrames : public ::testing::TestWithParam<FrameCase> {
  protected:
    Image render(const FrameCase& c, int hardwareWidth, int hardwareHeight) {
        EffectHarness fx;
        if (!fx.start(c.outputWidth, c.outputHeight)) return {};
        const Image picture = scaledPhoto(astronaut(), c.inputWidth, c.inputHeight);
        if (!fx.setInput(picture, hardwareWidth, hardwareHeight)) return {};
        holdStill(fx, kNatural, kBlack);
        fx.set("Subject Key", kPersonKey);
        EXPECT_TRUE(fx.render(c.frames));
        return fx.output();
    }
};

TEST_P(PersonKeyFrames, SucceedsAndNeverShowsThePadding) {
    const FrameCase& c = GetParam();
    ASSERT_FALSE(astronaut().rgba.empty());
    const Image out = render(c, c.hardwareWidth, c.hardwareHeight);
    ASSERT_EQ(out.width, c.outputWidth);
    ASSERT_EQ(out.height, c.outputHeight);
    size_t seeThrough = 0;
    for (size_t i = 3; i < out.rgba.size(); i += 4)
        seeThrough += out.rgba[i] != 255;
    EXPECT_EQ(seeThrough, 0u) << "the black background is opaque everywhere";
    if (c.hardwareWidth == c.inputWidth && c.hardwareHeight == c.inputHeight) return;
    // The padding is opaque magenta: anything of it in the net's input, the matte or the
    // performer changes the frame against the same picture in a texture of its own size.
    const Image unpadded = render(c, c.inputWidth, c.inputHeight);
    ASSERT_EQ(unpadded.width, c.outputWidth);
    int largest = 0;
    size_t over = 0, checked = 0;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            if (!samplesInsideUsedPart(x, y, c)) continue;
            ++checked;
            for (size_t i = 0; i < 4; ++i) {
                const int e = std::abs(int(out.at(x, y)[i]) - int(unpadded.at(x, y)[i]));
                largest = std::max(largest, e);
                over += e > 2;
            }
        }
    std::printf("[          ] padded against unpadded over %zu pixels: up to %d\n", checked,
                largest);
    EXPECT_GT(checked, size_t(out.width) * size_t(out.height) / 2);
    EXPECT_EQ(over, 0u) << "largest difference " << largest;
}

INSTANTIATE_TEST_SUITE_P(Sizes, PersonKeyFrames, ::testing::ValuesIn(kFrameCases),
                         [](const ::testing::TestParamInfo<FrameCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(PersonKey8K, ShowsThePersonOverTheBackground) {
    ASSERT_FALSE(astronaut().rgba.empty());
    EffectHarness fx;
    ASSERT_TRUE(fx.start(7680, 4320));
    // The photograph's upper part, 16:9, as a 640x360 camera picture.
    Image crop(512, 288);
    for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 512; ++x)
            crop.set(x, y, astronaut().at(x, y + 512 - 288));
    ASSERT_TRUE(fx.setInput(scaledPhoto(crop, 640, 360)));
    holdStill(fx, kAccentSilhouette, kBlack);
    fx.set("Floor Shadow", 0.0f);
    fx.set("Subject Key", kPersonKey);
    ASSERT_TRUE(fx.render(1));
    const Image out = fx.output();
    ASSERT_EQ(out.width, 7680);
    size_t seeThrough = 0;
    for (size_t i = 3; i < out.rgba.size(); i += 4)
        seeThrough += out.rgba[i] != 255;
    EXPECT_EQ(seeThrough, 0u);
    // Face (boxes of the head-and-shoulders crop) in accent, backdrop black.
    EXPECT_GT(meanIn(out, {0.36, 0.24, 0.52, 0.59})[0], 0.85 * 247);
    EXPECT_LT(meanIn(out, {0.59, 0.07, 0.72, 0.49})[0], 0.1 * 247);
    EXPECT_LT(meanIn(out, {0.0, 0.0, 0.12, 0.42})[0], 0.1 * 247);
}

} // namespace
