// The automatic floor through plugMain. The estimate never leaves the GPU, so it is
// read where it shows: the floor line is the top of the shadow, and a shadow that
// needs "Floor Y" appears only while the estimate is not trusted.
#include "support/EffectHarness.h"
#include "support/PosterModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

constexpr float kFrameDelta = 0.05f; // DUVOD_FIXED_DT below
constexpr float kNone = 9.0f;        // a column without subject

/// A value as a half float stores it. Drivers round to nearest (even) or toward zero when
/// they write a half-float target (Mesa's llvmpipe does the latter).
float toHalf(float x, bool towardZero) {
    if (x == 0.0f) return 0.0f;
    int exponent = 0;
    std::frexp(x, &exponent);
    const float step = std::ldexp(1.0f, exponent - 11);
    return (towardZero ? std::trunc(x / step) : std::nearbyint(x / step)) * step;
}

/// Height of the lowest pair of subject samples in a column whose subject occupies the
/// rows [bottom, top) of a picture `height` rows tall; kNone when there is none.
float lowestSubjectPoint(int height, int bottom, int top) {
    float prev = 0.0f;
    for (int j = 0; j < 160; ++j) {
        const float y = (float(j) + 0.5f) / 160.0f * 0.85f;
        const float m = spanCoverage(y, height, bottom, top);
        EXPECT_GT(std::fabs(m - 0.5f), 0.02f) << "sample " << j << " sits on the subject's edge";
        if (m > 0.5f && prev > 0.5f) return y - 0.85f / 160.0f;
        prev = m;
    }
    return kNone;
}

/// The 1x1 estimate, frame by frame, as the feet pass keeps it.
struct FloorEstimate {
    bool towardZero = false; // how the target rounds to half floats
    float floor = 0.0f, confidence = 0.0f;

    float toHalf(float x) const { return ::toHalf(x, towardZero); }
    void update(float lowest) {
        const float lo = toHalf(lowest); // the columns target stores half floats too
        if (lo > 2.0f) {
            confidence = toHalf(std::max(0.0f, confidence - 0.1f));
            return;
        }
        float y = lo;
        const float ease = 1.0f - std::exp(-8.0f * kFrameDelta);
        if (confidence > 0.5f && std::fabs(floor - lo) < 0.15f) y = floor + (lo - floor) * ease;
        floor = toHalf(y);
        confidence = toHalf(std::min(1.0f, confidence + 0.5f));
    }
    bool trusted() const { return confidence > 0.5f; }
};

int darkness(const Rgba8& p) {
    return 3 * 255 - p[0] - p[1] - p[2];
}

} // namespace

class AutoFloor : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("DUVOD_FIXED_DT", "0.05", 1);
        ASSERT_TRUE(fx.start(kW, kH));
        fx.set("Show Words", 0.0f);
        fx.set("Background", 3.0f); // "White"
        fx.set("Look", 3.0f);       // "Black Silhouette"
        fx.set("Floor Shadow", 1.0f);
        fx.set("Shadow Length", 0.0f);
        fx.set("Auto Floor", 1.0f);
    }

    /// A keyed picture: the body's columns [x0, x1) from row `feet` to row `top`.
    bool show(int x0, int x1, int feet, int top, const PixelRect* extra = nullptr) {
        Image image(kW, kH, {0, 0, 0, 0});
        image.fillRect(x0, feet, x1, top, {200, 170, 150, 255});
        if (extra) image.fillRect(extra->x0, extra->y0, extra->x1, extra->y1, {200, 170, 150, 255});
        return fx.setInput(image) && fx.render();
    }

    static constexpr int kW = 96; // one floor column per pixel column
    static constexpr int kH = 512;
    EffectHarness fx;
};

TEST_F(AutoFloor, FollowsTheFeetFrameByFrame) {
    // With the flattest slope a row under the floor line already shows the body from well
    // above the feet, thrown left of the observed column. Rows above the line show nothing.
    constexpr float kFallback = 0.5f;
    fx.set("Floor Y", kFallback);
    fx.set("Shadow Slope", 0.02f);
    constexpr int kBodyX0 = 20, kBodyX1 = 40, kTop = 420;
    constexpr int kColumn = kBodyX1; // first column right of the body

    // Feet at row 100, then 110 while the first detection is not yet trusted (taken at
    // once); then 30 rows higher (eased); then far lower (taken at once).
    std::vector<int> feetRows = {100, 110, 110, 110};
    feetRows.insert(feetRows.end(), 8, 130);
    feetRows.insert(feetRows.end(), 3, 10);

    // The highest row whose centre lies on or under the floor line, as each rounding
    // would have it; -1 when the line passes (almost) through a row centre.
    auto topShadowRow = [&](const FloorEstimate& e) {
        const float rowsBelow = (e.trusted() ? e.floor : kFallback) * kH - 0.5f;
        const float row = std::floor(rowsBelow);
        return rowsBelow - row < 0.01f || rowsBelow - row > 0.99f ? -1 : int(row);
    };
    FloorEstimate nearest{false}, towardZero{true};
    std::string nearestLog, towardZeroLog;
    int nearestMisses = 0, towardZeroMisses = 0;
    for (size_t frame = 0; frame < feetRows.size(); ++frame) {
        const int feet = feetRows[frame];
        const float lowest = lowestSubjectPoint(kH, feet, kTop);
        nearest.update(lowest);
        towardZero.update(lowest);
        ASSERT_TRUE(show(kBodyX0, kBodyX1, feet, kTop));

        const Image out = fx.output();
        int top = -1;
        for (int y = kH - 1; y >= 0 && top < 0; --y)
            if (darkness(out.at(kColumn, y)) > 15) top = y;
        const int a = topShadowRow(nearest), b = topShadowRow(towardZero);
        if (a >= 0 && a != top) ++nearestMisses;
        if (b >= 0 && b != top) ++towardZeroMisses;
        nearestLog += " " + std::to_string(a);
        towardZeroLog += " " + std::to_string(b);
        ASSERT_TRUE(top == a || top == b || a < 0 || b < 0)
            << "frame " << frame << ", feet at row " << feet << ": the shadow starts at row " << top
            << ", not " << a << " or " << b;
    }
    EXPECT_TRUE(nearestMisses == 0 || towardZeroMisses == 0)
        << "no single rounding explains the floor rows; rows rounding to nearest:" << nearestLog
        << "; toward zero:" << towardZeroLog;
}

TEST_F(AutoFloor, ConfidenceDecaysToTheManualFloorAndResumesAfterOff) {
    // A band across the top of the picture lies above the scanned 85 % and never sets the
    // floor; its shadow reaches the observed pixel only from the higher "Floor Y" line.
    constexpr float kFallback = 0.6f;
    fx.set("Floor Y", kFallback);
    fx.set("Shadow Slope", 1.0f);
    const PixelRect band{0, 445, kW, kH};
    const int px = 70, py = 140; // right of the feet, between the two floor lines
    const int kFeet = 100, kTop = 380;
    const float feetFloor = lowestSubjectPoint(kH, kFeet, kTop);
    ASSERT_LT(feetFloor, (py + 0.5f) / kH) << "the pixel must lie above the feet's floor";
    ASSERT_GT(kFallback, (py + 0.5f) / kH) << "and below the manual one";

    struct Frame {
        bool feet;      // the body stands in the picture
        bool autoFloor; // "Auto Floor"
    } frames[] = {
        {true, true},  {true, true},   {true, true},  // found: 0.5 (untrusted), then 1
        {false, true}, {false, true},  {false, true}, // gone: 0.9, 0.8, 0.7,
        {false, true}, {false, true},  {false, true}, // 0.6, then at or under 0.5
        {true, true},  {true, true},                  // back: trusted at once
        {true, false}, {false, false},                // off: "Floor Y", estimate kept
        {false, true},                                // on again, feet gone: 0.9
    };
    FloorEstimate estimate, truncating{true};
    int frameNumber = 0;
    for (const Frame& f : frames) {
        fx.set("Auto Floor", f.autoFloor ? 1.0f : 0.0f);
        if (f.autoFloor) {
            estimate.update(f.feet ? feetFloor : kNone);
            truncating.update(f.feet ? feetFloor : kNone);
            ASSERT_EQ(estimate.trusted(), truncating.trusted()) << "either rounding decides alike";
        }
        const bool manual = !f.autoFloor || !estimate.trusted();
        if (f.feet) {
            ASSERT_TRUE(show(0, 30, kFeet, kTop, &band));
        } else {
            ASSERT_TRUE(show(band.x0, band.x1, band.y0, band.y1));
        }
        const int d = darkness(fx.output().at(px, py));
        if (manual) {
            EXPECT_GT(d, 60) << "frame " << frameNumber << ": the band's shadow from Floor Y";
        } else {
            EXPECT_EQ(d, 0) << "frame " << frameNumber << ": the pixel lies above the floor, "
                            << "confidence " << estimate.confidence;
        }
        ++frameNumber;
    }
}
