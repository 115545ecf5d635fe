// The stage light normalisation on the headless GL context: a real photograph's window cut by
// the crop pass, normalised by the `light` chunk's two passes, against the CPU reference
// (tests/stage/LightNorm) applied to the same texels: a relit stage, a dim hall, and a window
// in daylight that must come through unchanged.
#include "effect/person/StageKey.h"
#include "effect/person/StageLight.h"
#include "fx/gl/FrameBracket.h"
#include "fx/gl/Gl.h"
#include "fx/gl/GlTexture.h"
#include "stage/LightNorm.h"
#include "stage/PersonCrops.h"
#include "stage/StageCases.h"
#include "stage/StagePhoto.h"
#include "stage/TargetPixels.h"
#include "support/GlTest.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace blazonet::person;
using testsupport::drainGlErrors;

using stage::readRgba;

namespace {

constexpr int kSide = 256; // the square net's input

/// A read-back window (bottom row first) as the reference holds it (row 0 at the top).
refnet::Tensor topDown(const std::vector<float>& rgba, int w, int h) {
    refnet::Tensor t{{w, h, 3}, std::vector<double>(size_t(w) * size_t(h) * 3)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                t.at(y, x, c) = rgba[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4 + size_t(c)];
    return t;
}

struct LightCase {
    const char* what;
    const char* photo; ///< a case of the outline table
    int person;        ///< whose window
    double leastMove;  ///< the largest change of a texel at least this (a dim window brightened)
    double mostMove;   ///< and at most this (daylight comes through as it is)
};

class StageLightTest : public testsupport::GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        gl.beginFrame(0);
        ASSERT_TRUE(key.createPrograms());
        ASSERT_TRUE(key.ensureCropTargets({kSide, kSide}, {kSide, kSide}));
        ASSERT_TRUE(light.create());
    }
    void TearDown() override {
        gl.restore();
        key.release();
        light.release();
        input.release();
        EXPECT_EQ(drainGlErrors(), 0u);
    }

    fx::FrameBracket gl;
    StageKey key;
    StageLight light;
    fx::GlTexture input;
};

TEST_F(StageLightTest, NormalisedWindowMatchesTheReferenceOnRealPhotographs) {
    std::string error;
    const std::vector<stage::StageCase> cases = stage::loadStageCases(error);
    ASSERT_FALSE(cases.empty()) << error;
    const std::string dir = std::string(testsupport::binaryDir()) + "/stage-photos";
    const LightCase table[] = {
        {"a relit stage, the window reaching past the picture", "two-men-stage", 1, 0.2, 1.0},
        {"walkers at dusk under an amber wash", "walkers-stage", 0, 0.2, 1.0},
        {"a hall as photographed, half dim: partly normalised", "hall", 2, 0.0, 1.0},
        {"daylight: left as it is", "cameraman", 0, 0.0, 1.0 / 255},
    };
    for (const LightCase& c : table) {
        SCOPED_TRACE(c.what);
        const stage::StageCase* found = stage::caseNamed(cases, c.photo);
        ASSERT_NE(found, nullptr) << c.photo;
        const stage::Picture p = stage::casePicture(*found, dir, error);
        ASSERT_GT(p.w, 0) << error;
        std::vector<uint8_t> texels(p.rgba.size());
        for (int y = 0; y < p.h; ++y)
            std::copy_n(&p.rgba[size_t(p.h - 1 - y) * size_t(p.w) * 4], size_t(p.w) * 4,
                        &texels[size_t(y) * size_t(p.w) * 4]);
        input.release();
        ASSERT_TRUE(input.create(p.w, p.h, GL_RGBA8, GL_LINEAR, GL_CLAMP_TO_EDGE, texels.data(),
                                 GL_RGBA, GL_UNSIGNED_BYTE, false));
        const stage::Window win =
            stage::squareWindowAround(stage::caseOutlines(*found)[size_t(c.person)]);
        const FrameBox box{float(win.x / p.w), float(1.0 - (win.y + win.h) / p.h),
                           float((win.x + win.w) / p.w), float(1.0 - win.y / p.h)};
        const uint32_t crop = key.drawCrop(gl, input.id, 1.0f, 1.0f, box);
        const std::vector<float> window = readRgba(key.cropInput);
        const uint32_t lit = light.normalise(gl, crop, {kSide, kSide}, LitWindow::Crop);
        ASSERT_NE(lit, 0u);
        ASSERT_EQ(lit, light.lit[int(LitWindow::Crop)].color.id);
        const std::vector<float> got = readRgba(light.lit[int(LitWindow::Crop)]);

        // The reference on the same texels: alpha tells what lies inside the picture.
        refnet::Tensor want = topDown(window, kSide, kSide);
        const stage::LightParams params = stage::lightParams(
            stage::LightMethod::GatedGreyWorld, stage::gridSamples(want, [&](int x, int y) {
                return window[(size_t(kSide - 1 - y) * kSide + size_t(x)) * 4 + 3] >= 0.5f;
            }));
        stage::applyLight(want, params);
        double worst = 0, moved = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                for (int k = 0; k < 3; ++k) {
                    const size_t at = (size_t(kSide - 1 - y) * kSide + size_t(x)) * 4 + size_t(k);
                    worst = std::max(worst, std::abs(got[at] - want.at(y, x, k)));
                    moved = std::max(moved, double(std::abs(got[at] - window[at])));
                }
        // 8-bit output, float against double: within two steps.
        EXPECT_LE(worst, 2.0 / 255)
            << "gamma " << params.gamma << ", stretch " << params.lo[0] << ".." << params.hi[0];
        EXPECT_GE(moved, c.leastMove) << "a dim window must be brightened";
        EXPECT_LE(moved, c.mostMove) << "a window in daylight must be left as it is";
    }
}

} // namespace
