// The floor shadow with a manual floor line, through plugMain: every pixel against the
// shadow formula for a keyed body standing on the line, and the shape it must have.
#include "support/EffectHarness.h"
#include "support/PosterModel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace testsupport;

namespace {

constexpr int kW = 160, kH = 120;
const PixelRect kBody{40, 30, 60, 90}; // feet on row 30
constexpr float kFloorY = 30.0f / kH;  // the line under the feet

struct ShadowCase {
    const char* what;
    float length, slope, strength, mix;
    PixelRect body = kBody;
};

/// Alpha of the shadow pass at texture coordinate (u, v). A blur tap that lands on the
/// picture border itself may round to either side on the GPU; `border` picks the side:
/// +1 inside, -1 outside.
float shadowAlpha(float u, float v, const ShadowCase& c, float border) {
    const float shadow = c.mix * c.strength;
    if (shadow <= 0.0f) return 0.0f;
    const float h = (kFloorY - v) / std::max(c.slope, 0.02f);
    if (h < 0.0f) return 0.0f;
    const float sx = u - h * (c.length * 2.2f + 0.3f) / (float(kW) / float(kH));
    const float sy = kFloorY + h;
    const float spread = 1.5f + 220.0f * h;
    auto bodyMatte = [&](float x, float y) {
        const float e = border * 1e-5f;
        const bool inside = x >= -e && x <= 1.0f + e && y >= -e && y <= 1.0f + e;
        return inside ? rectMatte(clamp01(x), clamp01(y), kW, kH, c.body) : 0.0f;
    };
    const float dx = spread / kW, dy = spread / kH;
    float a = 0.4f * bodyMatte(sx, sy) + 0.15f * (bodyMatte(sx + dx, sy) + bodyMatte(sx - dx, sy) +
                                                  bodyMatte(sx, sy + dy) + bodyMatte(sx, sy - dy));
    a *= shadow * (1.0f - smoothstepf(0.0f, 0.9f, h));
    return a * 0.85f;
}

/// White background, shadow, black-silhouette performer, then the cross-fade with the input.
Rgbaf expectedPixel(int x, int y, const ShadowCase& c, const Image& input, float border) {
    const float u = (x + 0.5f) / kW, v = (y + 0.5f) / kH;
    const float lit = 1.0f - shadowAlpha(u, v, c, border);
    const float m = rectMatte(u, v, kW, kH, c.body);
    const Rgbaf effect = over({0.015f * m, 0.015f * m, 0.015f * m, m}, {lit, lit, lit, 1});
    const float weight = c.mix < 0.999f ? c.mix : 1.0f;
    const Rgbaf in = unorm(input.at(x, y));
    Rgbaf out{};
    for (size_t i = 0; i < 4; ++i)
        out[i] = in[i] * (1.0f - weight) + effect[i] * weight;
    return out;
}

/// How much darker than white a pixel is, summed over the channels.
int darkness(const Rgba8& p) {
    return 3 * 255 - p[0] - p[1] - p[2];
}

} // namespace

class FloorShadow : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("DUVOD_FIXED_DT", "0.02", 1);
        ASSERT_TRUE(fx.start(kW, kH));
        fx.set("Show Words", 0.0f);
        fx.set("Auto Floor", 0.0f);
        fx.set("Floor Y", kFloorY);
        fx.set("Background", 3.0f); // "White"
        fx.set("Look", 3.0f);       // "Black Silhouette"
    }

    Image render(const ShadowCase& c) {
        input = Image(kW, kH, {0, 0, 0, 0});
        input.fillRect(c.body.x0, c.body.y0, c.body.x1, c.body.y1, {180, 160, 140, 255});
        EXPECT_TRUE(fx.setInput(input));
        fx.set("Shadow Length", c.length);
        fx.set("Shadow Slope", c.slope);
        fx.set("Floor Shadow", c.strength);
        fx.set("Mix", c.mix);
        EXPECT_TRUE(fx.render());
        return fx.output();
    }

    EffectHarness fx;
    Image input;
};

TEST_F(FloorShadow, EveryPixelFollowsTheShadowFormula) {
    const ShadowCase cases[] = {
        {"defaults", 0.5f, 0.25f, 1.0f, 1.0f},
        {"long and upright", 1.0f, 1.0f, 0.7f, 1.0f},
        {"short and flat", 0.0f, 0.02f, 1.0f, 1.0f},
        {"half mix halves the shadow too", 0.5f, 0.25f, 1.0f, 0.5f},
        {"no shadow", 0.5f, 0.25f, 0.0f, 1.0f},
        // Blur taps beyond the left edge must not repeat the edge column.
        {"body at the left edge", 0.5f, 0.25f, 1.0f, 1.0f, {0, 30, 20, 90}},
        {"body at the right edge", 0.5f, 0.25f, 1.0f, 1.0f, {140, 30, kW, 90}},
    };
    for (const ShadowCase& c : cases) {
        const Image out = render(c);
        int failures = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                auto near = nearRgba(out.at(x, y), expectedPixel(x, y, c, input, 1.0f), 2);
                if (!near) near = nearRgba(out.at(x, y), expectedPixel(x, y, c, input, -1.0f), 2);
                if (!near && ++failures <= 5)
                    ADD_FAILURE() << c.what << " at (" << x << ", " << y << "): " << near.message();
            }
        EXPECT_EQ(failures, 0) << c.what;
    }
}

TEST_F(FloorShadow, LiesBelowTheLineDownAndRightDarkestAtTheFeet) {
    const Image out = render({"defaults", 0.5f, 0.25f, 1.0f, 1.0f});
    double total = 0, weightedX = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool inBody = x >= kBody.x0 && x < kBody.x1 && y >= kBody.y0 && y < kBody.y1;
            if (inBody) continue;
            const int d = darkness(out.at(x, y));
            ASSERT_TRUE(y < kBody.y0 || d == 0)
                << "shadow above the floor line at (" << x << ", " << y << ")";
            total += d;
            weightedX += double(d) * x;
        }
    ASSERT_GT(total, 0);
    const double feetX = (kBody.x0 + kBody.x1) / 2.0;
    EXPECT_GT(weightedX / total, feetX + 20) << "the shadow falls to the right of the feet";
    // Along the shadow's axis: right under the feet, then further down and right.
    const int nearFeet = darkness(out.at(55, 28));
    const int further = darkness(out.at(92, 22));
    const int far = darkness(out.at(125, 16));
    EXPECT_GT(nearFeet, further);
    EXPECT_GT(further, far);
    EXPECT_GT(far, 0);
}
