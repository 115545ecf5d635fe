// The person matte on the headless GL context: the averaging downscale, the guided
// upsample against a known edge, the temporal blend, the failure path and odd frame
// sizes with a stand-in or the real net; and, on a photograph of a person, that camera
// noise does not make the edge boil and a pan leaves no smear.
#include "effect/person/MatteRefiner.h"
#include "effect/person/MatteSizing.h"
#include "effect/person/PersonMatte.h"
#include "fx/gl/FrameBracket.h"
#include "fx/gl/Gl.h"
#include "fx/gl/GlTexture.h"
#include "support/PngFile.h"
#include "support/AllocationCounter.h"
#include "support/GlTest.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

using namespace blazonet::person;
using testsupport::drainGlErrors;

namespace {

struct Rgb {
    float r, g, b;
};

/// RGBA floats in [0, 1], bottom row first (GL orientation).
struct Picture {
    int width = 0, height = 0;
    std::vector<float> rgba;

    Picture(int w, int h, Rgb fill = {0, 0, 0}) : width(w), height(h), rgba(size_t(w) * h * 4) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                set(x, y, fill);
    }
    void set(int x, int y, Rgb c) {
        float* p = &rgba[(size_t(y) * width + x) * 4];
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 1.0f;
    }
    Rgb at(int x, int y) const {
        const float* p = &rgba[(size_t(y) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }
};

/// One channel per pixel, bottom row first.
struct Plane {
    int width = 0, height = 0;
    std::vector<float> v;
    float at(int x, int y) const { return v[size_t(y) * width + x]; }
};

fx::GlTexture uploadRgba8(const Picture& picture) {
    std::vector<uint8_t> bytes(picture.rgba.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(std::lround(std::clamp(picture.rgba[i], 0.0f, 1.0f) * 255.0f));
    fx::GlTexture texture;
    EXPECT_TRUE(texture.create(picture.width, picture.height, GL_RGBA8, GL_LINEAR, GL_CLAMP_TO_EDGE,
                               bytes.data(), GL_RGBA, GL_UNSIGNED_BYTE, false));
    return texture;
}

fx::GlTexture uploadRed(const Plane& plane) {
    fx::GlTexture texture;
    EXPECT_TRUE(texture.create(plane.width, plane.height, GL_R32F, GL_NEAREST, GL_CLAMP_TO_EDGE,
                               plane.v.data(), GL_RED, GL_FLOAT, false));
    return texture;
}

/// Reads channel `channel` (0 = red) of a texture's rows y0 ≤ y < y1.
Plane readChannel(uint32_t texture, int width, int height, int channel = 0, int y0 = 0,
                  int y1 = -1) {
    if (y1 < 0) y1 = height;
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<float> rgba(size_t(width) * (y1 - y0) * 4);
    glReadPixels(0, y0, width, y1 - y0, GL_RGBA, GL_FLOAT, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    Plane plane{width, y1 - y0, std::vector<float>(size_t(width) * (y1 - y0))};
    for (size_t i = 0; i < plane.v.size(); ++i)
        plane.v[i] = rgba[i * 4 + size_t(channel)];
    return plane;
}

/// Bilinear resize with half-texel centres, clamped at the edges (how the net's
/// answer is upsampled when nothing follows edges).
Plane resizeBilinear(const Plane& in, int width, int height) {
    Plane out{width, height, std::vector<float>(size_t(width) * height)};
    for (int y = 0; y < height; ++y) {
        const float fy = (y + 0.5f) * in.height / height - 0.5f;
        const int y0 = std::clamp(int(std::floor(fy)), 0, in.height - 1);
        const int y1 = std::clamp(int(std::floor(fy)) + 1, 0, in.height - 1);
        const float ty = fy - std::floor(fy);
        for (int x = 0; x < width; ++x) {
            const float fx = (x + 0.5f) * in.width / width - 0.5f;
            const int x0 = std::clamp(int(std::floor(fx)), 0, in.width - 1);
            const int x1 = std::clamp(int(std::floor(fx)) + 1, 0, in.width - 1);
            const float tx = fx - std::floor(fx);
            const float top = in.at(x0, y1) * (1 - tx) + in.at(x1, y1) * tx;
            const float bottom = in.at(x0, y0) * (1 - tx) + in.at(x1, y0) * tx;
            out.v[size_t(y) * width + x] = bottom * (1 - ty) + top * ty;
        }
    }
    return out;
}

/// A photograph from the test-photos folder (RGBA8, top row first); empty on failure.
using Photo = testsupport::PngPixels; // top row first

Photo loadPhoto(const char* name) {
    return testsupport::loadTestPhoto(name);
}

/// A frame of `width` × `height` on a grey backdrop with `photo` at 1:1, its left edge at
/// `left` and centred vertically (clipped), plus Gaussian camera noise of `noise`.
Picture photoFrame(const Photo& photo, int width, int height, int left, float noise = 0.0f,
                   std::mt19937* random = nullptr) {
    Picture picture(width, height, {0.5f, 0.5f, 0.5f});
    const int bottom = (height - photo.height) / 2;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int px = x - left, py = photo.height - 1 - (y - bottom); // photo rows top first
            if (px < 0 || px >= photo.width || py < 0 || py >= photo.height) continue;
            const uint8_t* c = &photo.rgba[(size_t(py) * photo.width + px) * 4];
            picture.set(x, y, {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f});
        }
    if (noise > 0.0f && random) {
        std::normal_distribution<float> gauss(0.0f, noise);
        for (size_t i = 0; i < picture.rgba.size(); ++i)
            if (i % 4 != 3)
                picture.rgba[i] = std::clamp(picture.rgba[i] + gauss(*random), 0.f, 1.f);
    }
    return picture;
}

/// Share of the matte (pixels above 0.5 in either plane) that is above 0.5 in only one.
float flipShare(const Plane& a, const Plane& b) {
    size_t either = 0, flipped = 0;
    for (size_t i = 0; i < a.v.size(); ++i) {
        const bool inA = a.v[i] > 0.5f, inB = b.v[i] > 0.5f;
        either += inA || inB;
        flipped += inA != inB;
    }
    return either ? float(flipped) / float(either) : 0.0f;
}

/// Intersection over union of the two mattes cut at 0.5.
float iou(const Plane& a, const Plane& b) {
    size_t both = 0, either = 0;
    for (size_t i = 0; i < a.v.size(); ++i) {
        const bool inA = a.v[i] > 0.5f, inB = b.v[i] > 0.5f;
        both += inA && inB;
        either += inA || inB;
    }
    return either ? float(both) / float(either) : 1.0f;
}

// ---------------------------------------------------------------------------------------
// Plain functions: no GL.

TEST(PersonMatteSizing, NetShapeFollowsTheFrameAspect) {
    struct Case {
        int width, height;
        NetShape want;
    } cases[] = {
        {1920, 1080, NetShape::Landscape}, {1440, 1080, NetShape::Landscape}, // 4:3 exactly
        {1439, 1080, NetShape::Square},    {1080, 1080, NetShape::Square},
        {1080, 1920, NetShape::Square},    {1, 1, NetShape::Square},
        {7680, 4320, NetShape::Landscape},
    };
    for (const Case& c : cases)
        EXPECT_EQ(netShapeFor(c.width, c.height), c.want) << c.width << "x" << c.height;
}

TEST(PersonMatteSizing, GuideGridKeepsTheAspectWithinItsBounds) {
    struct Case {
        int width, height;
        PixelSize want;
    } cases[] = {
        {1920, 1080, {480, 270}}, {7680, 4320, {480, 270}}, {640, 360, {480, 270}},
        {320, 180, {320, 180}},   {1, 1, {1, 1}},           {1080, 1920, {152, 270}},
        {7680, 540, {960, 68}},   {0, 0, {1, 1}},
    };
    for (const Case& c : cases) {
        const PixelSize got = guideSizeFor(c.width, c.height);
        EXPECT_EQ(got.width, c.want.width) << c.width << "x" << c.height;
        EXPECT_EQ(got.height, c.want.height) << c.width << "x" << c.height;
    }
}

TEST(PersonMatteSizing, MatteIsTheOutputsSizeUpTo4KThenKeepsTheAspect) {
    struct Case {
        int width, height;
        PixelSize want;
    } cases[] = {
        {1920, 1080, {1920, 1080}},   {3840, 2160, {3840, 2160}},
        {4096, 4096, {4096, 4096}},   {7680, 4320, {4096, 2304}},
        {16384, 16384, {4096, 4096}}, {16384, 3, {4096, 1}},
        {2160, 8192, {1080, 4096}},   {0, 0, {1, 1}},
    };
    for (const Case& c : cases) {
        const PixelSize got = matteSizeFor(c.width, c.height);
        EXPECT_EQ(got.width, c.want.width) << c.width << "x" << c.height;
        EXPECT_EQ(got.height, c.want.height) << c.width << "x" << c.height;
    }
}

TEST(PersonMatteSizing, SteadyShareSettlesAtTheSameRateAtAnyFrameRate) {
    const float at60 = steadyShare(1.0f / 60.0f), at30 = steadyShare(1.0f / 30.0f);
    // Two 60 fps frames leave as much of the old value as one 30 fps frame.
    EXPECT_NEAR((1 - at60) * (1 - at60), 1 - at30, 1e-5f);
    EXPECT_GT(at30, 0.1f);
    EXPECT_LT(at30, 0.5f);
    EXPECT_NEAR(steadyShare(10.0f), 1.0f, 1e-4f);
    for (float odd : {0.0f, -1.0f, std::nanf("")})
        EXPECT_FLOAT_EQ(steadyShare(odd), at60);
}

// ---------------------------------------------------------------------------------------
// The stages with a stand-in probability.

class MatteRefinerTest : public testsupport::GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(refiner.createPrograms(embeddedMatteSources()));
        gl.beginFrame(0);
    }
    void TearDown() override {
        gl.restore();
        refiner.release();
        for (auto& texture : textures)
            texture.release();
        EXPECT_EQ(drainGlErrors(), 0u);
    }

    uint32_t keep(fx::GlTexture texture) {
        textures.push_back(texture);
        return texture.id;
    }

    /// One frame of the refiner on `picture` (padded texture, used part given) and `prob`.
    Plane frame(const Picture& picture, const Plane& prob, bool first, PixelSize used = {},
                float deltaTime = 1.0f / 30.0f) {
        if (used.width == 0) used = {picture.width, picture.height};
        EXPECT_TRUE(refiner.ensureTargets(used, {prob.width, prob.height}));
        const uint32_t input = keep(uploadRgba8(picture));
        const float maxU = float(used.width) / picture.width;
        const float maxV = float(used.height) / picture.height;
        refiner.drawGuide(gl, input, maxU, maxV);
        const uint32_t matte =
            refiner.refine(gl, keep(uploadRed(prob)), input, maxU, maxV, deltaTime, first);
        return readChannel(matte, used.width, used.height);
    }

    fx::FrameBracket gl; // a frame around each test, as the effect runs the refiner
    MatteRefiner refiner;
    std::vector<fx::GlTexture> textures;
};

TEST_F(MatteRefinerTest, DownscaleAveragesFinePatternsInsteadOfAliasing) {
    // 1280×720 → guide 480×270 (2.67 : 1) → net input 256×144 (1.875 : 1). The used part
    // is the pattern; the padding around it is pure red and must not leak in.
    struct Case {
        const char* name;
        std::function<float(int, int)> level;
        float mean;
    } cases[] = {
        {"one-pixel checkerboard", [](int x, int y) { return float((x + y) % 2); }, 0.5f},
        {"one lit column in three", [](int x, int) { return x % 3 == 0 ? 1.0f : 0.0f; }, 1 / 3.f},
        {"one lit row in three", [](int, int y) { return y % 3 == 0 ? 1.0f : 0.0f; }, 1 / 3.f},
    };
    const PixelSize used{1280, 720};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture(1300, 730, {1, 0, 0});
        for (int y = 0; y < used.height; ++y)
            for (int x = 0; x < used.width; ++x) {
                const float v = c.level(x, y);
                picture.set(x, y, {v, v, v});
            }
        ASSERT_TRUE(refiner.ensureTargets(used, {256, 144}));
        const uint32_t input = keep(uploadRgba8(picture));
        refiner.drawGuide(gl, input, used.width / 1300.0f, used.height / 730.0f);
        const uint32_t modelInput =
            refiner.drawModelInput(gl, input, used.width / 1300.0f, used.height / 730.0f);
        const PixelSize guide = refiner.guide;
        const Plane grids[][2] = {
            {readChannel(refiner.guides[refiner.guideNow].color.id, guide.width, guide.height, 0),
             readChannel(refiner.guides[refiner.guideNow].color.id, guide.width, guide.height, 1)},
            {readChannel(modelInput, 256, 144, 0), readChannel(modelInput, 256, 144, 1)}};
        for (const auto& grid : grids) {
            float lo = 1, hi = 0, redExcess = 0;
            double sum = 0;
            for (size_t i = 0; i < grid[0].v.size(); ++i) {
                lo = std::min(lo, grid[1].v[i]);
                hi = std::max(hi, grid[1].v[i]);
                sum += grid[1].v[i];
                redExcess = std::max(redExcess, grid[0].v[i] - grid[1].v[i]);
            }
            EXPECT_NEAR(sum / grid[1].v.size(), c.mean, 0.01);
            EXPECT_GT(lo, c.mean - 0.1f);
            EXPECT_LT(hi, c.mean + 0.1f);
            EXPECT_LT(redExcess, 0.02f) << "the padding leaked in";
        }
    }
}

TEST_F(MatteRefinerTest, TallFramesFeedTheNetFromTheInputNotTheNarrowGuide) {
    // 300×1000: the guide is 81×270, narrower than the square net's 256. A sharp vertical
    // edge must reach the net's input sharp (one mixed column), not in guide-sized blocks.
    const int w = 300, h = 1000;
    Picture picture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 150; x < w; ++x)
            picture.set(x, y, {1, 1, 1});
    ASSERT_TRUE(refiner.ensureTargets({w, h}, {256, 256}));
    ASSERT_LT(refiner.guide.width, 256);
    const uint32_t input = keep(uploadRgba8(picture));
    refiner.drawGuide(gl, input, 1, 1);
    const Plane net = readChannel(refiner.drawModelInput(gl, input, 1, 1), 256, 256);
    for (int y = 0; y < 256; y += 16) {
        int mixed = 0;
        for (int x = 0; x < 256; ++x)
            mixed += net.at(x, y) > 0.02f && net.at(x, y) < 0.98f;
        ASSERT_LE(mixed, 1) << "row " << y;
        EXPECT_NEAR(net.at(120, y), 0.0f, 0.02f);
        EXPECT_NEAR(net.at(136, y), 1.0f, 0.02f);
    }
}

TEST_F(MatteRefinerTest, GuidedUpsampleCutsAlongTheEdgeOfTheGuide) {
    // A sharp step in the picture, and a net answer that ramps over three of its pixels
    // around a place 0.7 net pixel off the step: the matte must cut at the step, sharply.
    const int w = 640, h = 360;
    const Rgb dark{0.15f, 0.2f, 0.25f}, bright{0.8f, 0.7f, 0.6f};
    struct Case {
        const char* name;
        bool vertical; // the edge runs up and down (the person on the right), else across
        float step;    // the first bright column (or row, counted from the bottom)
    } cases[] = {{"person right of a vertical edge", true, 333.0f},
                 {"person below a horizontal edge", false, 141.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                picture.set(x, y, (c.vertical ? x >= c.step : y < c.step) ? bright : dark);
        Plane prob{256, 144, std::vector<float>(256 * 144)};
        for (int y = 0; y < 144; ++y)
            for (int x = 0; x < 256; ++x) {
                // Net pixel centre in output pixels, and its signed distance into the person.
                const float at = c.vertical ? (x + 0.5f) * w / 256.0f : (y + 0.5f) * h / 144.0f;
                const float netPixel = c.vertical ? w / 256.0f : h / 144.0f;
                const float inside = (c.vertical ? at - c.step : c.step - at) / netPixel - 0.7f;
                prob.v[size_t(y) * 256 + x] = std::clamp(0.5f + inside / 3.0f, 0.0f, 1.0f);
            }
        const Plane matte = frame(picture, prob, true);
        const Plane blurry = resizeBilinear(prob, w, h);

        // Along every line across the edge: where it crosses 0.5, and how much of the way
        // from 0 to 1 it makes in one pixel step there (a guided cut jumps at the step; the
        // net's ramp, upsampled, climbs about 0.13 a pixel).
        const int lines = c.vertical ? h : w, across = c.vertical ? w : h;
        auto value = [&](const Plane& p, int line, int i) {
            return c.vertical ? p.at(i, line) : p.at(line, h - 1 - i); // i runs into the person
        };
        const int stepAt = c.vertical ? int(c.step) : h - int(c.step); // first pixel inside
        float smallestJump = 1, blurryJump = 0, worstOffset = 0;
        for (int line = 0; line < lines; line += 7) {
            int crossing = -1;
            for (int i = 0; i < across; ++i) {
                const float m = value(matte, line, i);
                if (crossing < 0 && m >= 0.5f) crossing = i;
                if (std::abs(i + 0.5f - stepAt) > 12) {
                    ASSERT_NEAR(m, i < stepAt ? 0.0f : 1.0f, 0.05f)
                        << "line " << line << " at " << i;
                }
                if (i > 0) {
                    blurryJump =
                        std::max(blurryJump, value(blurry, line, i) - value(blurry, line, i - 1));
                }
            }
            smallestJump =
                std::min(smallestJump, value(matte, line, stepAt) - value(matte, line, stepAt - 1));
            worstOffset = std::max(worstOffset, float(std::abs(crossing - stepAt)));
        }
        EXPECT_GE(smallestJump, 0.5f) << "rise across the step in one pixel";
        EXPECT_LE(blurryJump, 0.2f) << "the stand-in was meant to be blurry";
        EXPECT_LE(worstOffset, 1.0f) << "0.5 crossing from the step, pixels";
    }
}

TEST_F(MatteRefinerTest, TemporalBlendTakesWhatIsNewAndDampsWhatIsSmall) {
    // Flat pictures: the guided filter gives back the net's value, so the blend is seen bare.
    const float share = steadyShare(1.0f / 30.0f);
    struct Case {
        const char* name;
        Rgb before, after; // the picture's colour in the two frames
        float p0, p1;      // the net's answer in the two frames
        bool first;        // the second frame is the first of the key
        float want;
        float tolerance;
    } cases[] = {
        {"first frame of the key takes the new matte",
         {.4f, .4f, .4f},
         {.4f, .4f, .4f},
         0.0f,
         0.6f,
         true,
         0.6f,
         0.005f},
        {"a strong change is taken at once",
         {.4f, .4f, .4f},
         {.4f, .4f, .4f},
         0.05f,
         0.95f,
         false,
         0.95f,
         0.02f},
        {"a small change is damped",
         {.4f, .4f, .4f},
         {.4f, .4f, .4f},
         0.5f,
         0.6f,
         false,
         0.5f + share * 0.1f,
         0.005f},
        {"a small change where the picture moved is taken",
         {.3f, .3f, .3f},
         {.6f, .5f, .4f},
         0.5f,
         0.6f,
         false,
         0.6f,
         0.005f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = 96, h = 54;
        const auto flat = [](float p) { return Plane{32, 18, std::vector<float>(32 * 18, p)}; };
        frame(Picture(w, h, c.before), flat(c.p0), true);
        const Plane matte = frame(Picture(w, h, c.after), flat(c.p1), c.first);
        for (float m : matte.v)
            ASSERT_NEAR(m, c.want, c.tolerance);
    }
}

TEST_F(MatteRefinerTest, AResizedFrameTakesTheNewMatteFully) {
    const auto flat = [](float p) { return Plane{32, 18, std::vector<float>(32 * 18, p)}; };
    const Picture grey(96, 54, {0.4f, 0.4f, 0.4f});
    frame(grey, flat(0.1f), true);
    frame(grey, flat(0.1f), false);
    // Not the first frame of the key, but the targets are new: nothing older to blend with.
    const Plane matte = frame(Picture(64, 36, {0.4f, 0.4f, 0.4f}), flat(0.7f), false);
    for (float m : matte.v)
        ASSERT_NEAR(m, 0.7f, 0.005f);
}

TEST_F(MatteRefinerTest, NoiseSettlesTowardsTheSteadyValue) {
    // The same small jitter of the net's answer on a still picture, frame after frame: the
    // matte's swing must shrink to the EMA's, far below the answer's own.
    const int w = 96, h = 54;
    const Picture still(w, h, {0.4f, 0.4f, 0.4f});
    float lo = 1, hi = 0;
    for (int i = 0; i < 20; ++i) {
        const float p = i % 2 ? 0.58f : 0.42f;
        const Plane matte = frame(still, Plane{32, 18, std::vector<float>(32 * 18, p)}, i == 0);
        if (i >= 10) lo = std::min(lo, matte.v[0]), hi = std::max(hi, matte.v[0]);
    }
    EXPECT_LT(hi - lo, 0.16f * 0.3f) << "swing of the matte against 0.16 of the answer";
    EXPECT_NEAR((hi + lo) / 2, 0.5f, 0.02f);
}

// ---------------------------------------------------------------------------------------
// The whole module with the real net.

class PersonMatteTest : public testsupport::GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        matte.create();
        gl.beginFrame(0);
    }
    void TearDown() override {
        gl.restore();
        matte.release();
        for (auto& texture : textures)
            texture.release();
        EXPECT_EQ(drainGlErrors(), 0u);
    }

    uint32_t keep(fx::GlTexture texture) {
        textures.push_back(texture);
        return texture.id;
    }

    fx::FrameBracket gl; // a frame around each test, as the effect runs the matte
    PersonMatte matte;
    std::vector<fx::GlTexture> textures;
};

TEST_F(PersonMatteTest, CreateBuildsNothingAndReleaseIsSafeTwice) {
    EXPECT_FALSE(matte.programsBuilt);
    EXPECT_EQ(matte.refiner.programs.final.id, 0u);
    EXPECT_EQ(matte.gpuBytes(), 0u);
    const uint32_t input = keep(uploadRgba8(Picture(64, 36, {0.5f, 0.5f, 0.5f})));
    ASSERT_NE(matte.update(gl, input, 1, 1, 64, 36, 1 / 30.f, true), 0u);
    EXPECT_GT(matte.gpuBytes(), 0u);
    matte.release();
    matte.release();
    EXPECT_EQ(matte.gpuBytes(), 0u);
    EXPECT_EQ(matte.refiner.vertexArray, 0u);
    EXPECT_EQ(drainGlErrors(), 0u);
}

TEST_F(PersonMatteTest, ItsBracketPutsTheHostsStateBack) {
    // The host's own blending would mix the matte with older pixels; the bracket keeps
    // it out of the frame and puts it back after, with the host's bindings.
    const uint32_t input = keep(uploadRgba8(Picture(64, 36, {0.5f, 0.5f, 0.5f})));
    const Plane plain = readChannel(matte.update(gl, input, 1, 1, 64, 36, 1 / 30.f, true), 64, 36);
    GLuint hostArray = 0;
    glGenVertexArrays(1, &hostArray);
    glBindVertexArray(hostArray);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glActiveTexture(GL_TEXTURE5);
    fx::FrameBracket frame;
    frame.beginFrame(0);
    const uint32_t matteTexture = matte.update(frame, input, 1, 1, 64, 36, 1 / 30.f, true);
    frame.restore();
    GLint array = 0, unit = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &array);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    EXPECT_EQ(GLuint(array), hostArray) << "vertex array put back";
    EXPECT_EQ(unit, GL_TEXTURE5);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glActiveTexture(GL_TEXTURE0);
    ASSERT_NE(matteTexture, 0u);
    const Plane blended = readChannel(matteTexture, 64, 36);
    for (size_t i = 0; i < plain.v.size(); ++i)
        ASSERT_NEAR(blended.v[i], plain.v[i], 1e-3f) << "texel " << i;
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &hostArray);
}

TEST_F(PersonMatteTest, SteadyFramesMakeNoHeapAllocations) {
    const uint32_t input = keep(uploadRgba8(Picture(320, 180, {0.5f, 0.4f, 0.3f})));
    // Until the square net and the finder (made at the key's first tile run) exist and the
    // finder has run every draw once (the driver compiles its programs at their first draw).
    // A driver whose limits the finder exceeds (softpipe's) keeps the tiles alone, as logged.
    const auto finderPending = [&] {
        return !(matte.finderTried && matte.finder.net.draws.empty()) &&
               matte.finder.runsFinished == 0;
    };
    for (int i = 0; i < 3 || (finderPending() && i < 80); ++i)
        ASSERT_NE(matte.update(gl, input, 1, 1, 320, 180, 1 / 30.f, i == 0), 0u);
    ASSERT_FALSE(finderPending());
    testsupport::startCountingAllocations();
    for (int i = 0; i < 3; ++i)
        matte.update(gl, input, 1, 1, 320, 180, 1 / 30.f, false);
    glFinish();
    EXPECT_EQ(testsupport::stopCountingAllocations(), 0);
}

// Every shader compiled while it is in place gets garbage.
PFNGLCOMPILESHADERPROC gRealCompile = nullptr;
void APIENTRY garbleCompile(GLuint shader) {
    const GLchar* broken = "#version 410 core\nthis is not GLSL;\n";
    glShaderSource(shader, 1, &broken, nullptr);
    gRealCompile(shader);
}

TEST_F(PersonMatteTest, WhatCannotBeMadeTurnsTheMatteOffOnce) {
    struct Case {
        const char* name;
        const char* brokenFinal; // replaces the last program's source; null: keep it
        PixelSize output;
        const char* why; // what the message says besides "person matte off"
    } cases[] = {
        {"a program that does not build",
         "#version 410 core\nthis is not GLSL\n",
         {64, 36},
         "shader matte_final failed"},
        {"a program without the uniforms its table names",
         "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = vec4(1.0); }\n",
         {64, 36},
         "program matte_final has no active uniform uMaxUV"},
    };
    const uint32_t input = keep(uploadRgba8(Picture(64, 36, {0.5f, 0.5f, 0.5f})));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        matte.release();
        matte.create();
        if (c.brokenFinal) matte.sources.final = c.brokenFinal;
        const int w = c.output.width, h = c.output.height;
        testing::internal::CaptureStderr();
        const uint32_t first = matte.update(gl, input, 1, 1, w, h, 1 / 30.f, true);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(first, 0u);
        const std::string line = "person matte off: could not make its programs";
        ASSERT_NE(said.find(line), std::string::npos) << said;
        EXPECT_EQ(said.find(line, said.find(line) + 1), std::string::npos) << said;
        EXPECT_NE(said.find(c.why), std::string::npos) << said;
        EXPECT_EQ(drainGlErrors(), 0u);

        testing::internal::CaptureStderr();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(matte.update(gl, input, 1, 1, w, h, 1 / 30.f, false), 0u);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "said again on later frames";
        EXPECT_EQ(matte.refiner.mattes[0].framebuffer, 0u) << "targets half made";
        EXPECT_EQ(drainGlErrors(), 0u);
    }
    {
        SCOPED_TRACE("a net whose shaders do not compile: said once, with the reason");
        matte.release();
        matte.create();
        ASSERT_TRUE(matte.refiner.createPrograms(matte.sources));
        matte.programsBuilt = true;
        gRealCompile = fxgl_glCompileShader;
        fxgl_glCompileShader = garbleCompile;
        testing::internal::CaptureStderr();
        const uint32_t got = matte.update(gl, input, 1, 1, 64, 36, 1 / 30.f, true);
        const uint32_t again = matte.update(gl, input, 1, 1, 64, 36, 1 / 30.f, false);
        const std::string said = testing::internal::GetCapturedStderr();
        fxgl_glCompileShader = gRealCompile;
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(again, 0u);
        const std::string line =
            "person matte off: could not make the person net (its programs did not build)";
        ASSERT_NE(said.find(line), std::string::npos) << said;
        EXPECT_EQ(said.find("person matte off", said.find(line) + 1), std::string::npos) << said;
        EXPECT_EQ(drainGlErrors(), 0u);
    }
    {
        SCOPED_TRACE("targets wider than any texture (outputs are capped; net inputs are not)");
        matte.release();
        matte.create();
        ASSERT_TRUE(matte.refiner.createPrograms(matte.sources));
        EXPECT_FALSE(matte.refiner.ensureTargets({64, 36}, {100000, 36}));
        EXPECT_EQ(matte.refiner.mattes[0].framebuffer, 0u) << "targets half made";
        EXPECT_EQ(drainGlErrors(), 0u);
    }
    matte.release();
    matte.create();
    EXPECT_NE(matte.update(gl, input, 1, 1, 64, 36, 1 / 30.f, true), 0u) << "release starts afresh";
}

TEST_F(PersonMatteTest, PaddedTinyAndHugeFramesGiveTheSameMatte) {
    const Photo photo = loadPhoto("astronaut.png");
    ASSERT_FALSE(photo.rgba.empty());
    const int w = 960, h = 540;
    const Picture plain = photoFrame(photo, w, h, 224);
    const uint32_t reference =
        matte.update(gl, keep(uploadRgba8(plain)), 1, 1, w, h, 1 / 30.f, true);
    ASSERT_NE(reference, 0u);
    const Plane want = readChannel(reference, w, h);
    size_t person = 0;
    for (float m : want.v)
        person += m > 0.5f;
    ASSERT_GT(person, want.v.size() / 10) << "the net should find the astronaut";
    EXPECT_EQ(matte.refiner.model, (PixelSize{256, 144})) << "a 16:9 frame takes the landscape net";

    {
        SCOPED_TRACE("the same picture in a padded texture, white beyond the used part");
        Picture padded(w + 100, h + 60, {1, 1, 1});
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                padded.set(x, y, plain.at(x, y));
        const uint32_t got = matte.update(gl, keep(uploadRgba8(padded)), w / float(w + 100),
                                          h / float(h + 60), w, h, 1 / 30.f, true);
        ASSERT_NE(got, 0u);
        const Plane m = readChannel(got, w, h);
        double difference = 0;
        for (size_t i = 0; i < m.v.size(); ++i)
            difference += std::abs(m.v[i] - want.v[i]);
        EXPECT_LT(difference / m.v.size(), 0.005);
        EXPECT_GT(iou(m, want), 0.99f);
    }
    {
        SCOPED_TRACE("7680x4320: the picture blown up, the same cut");
        fx::GlTexture small = uploadRgba8(plain);
        fx::GlTexture huge;
        ASSERT_TRUE(
            huge.create(7680, 4320, GL_RGBA8, GL_LINEAR, GL_CLAMP_TO_EDGE, nullptr, 0, 0, false));
        GLuint fbo[2] = {};
        glGenFramebuffers(2, fbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo[0]);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, small.id,
                               0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo[1]);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, huge.id,
                               0);
        glBlitFramebuffer(0, 0, w, h, 0, 0, 7680, 4320, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(2, fbo);
        keep(small);
        const uint32_t got = matte.update(gl, keep(huge), 1, 1, 7680, 4320, 1 / 30.f, true);
        ASSERT_NE(got, 0u);
        // Beyond 4K the matte keeps the output's aspect at 4096 wide.
        const PixelSize size = matte.refiner.output;
        EXPECT_EQ(size, (PixelSize{4096, 2304}));
        const Plane big = readChannel(got, size.width, size.height);
        // The big matte against the small one at the same places.
        Plane sampled{w, h, std::vector<float>(size_t(w) * h)};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                sampled.v[size_t(y) * w + x] =
                    big.v[size_t((2 * y + 1) * size.height / (2 * h)) * size.width +
                          size_t((2 * x + 1) * size.width / (2 * w))];
        for (float m : sampled.v)
            ASSERT_TRUE(m >= 0.0f && m <= 1.0f) << m;
        EXPECT_GT(iou(sampled, want), 0.95f);
    }
    {
        SCOPED_TRACE("1x1");
        const uint32_t got = matte.update(gl, keep(uploadRgba8(Picture(1, 1, {0.3f, 0.5f, 0.2f}))),
                                          1, 1, 1, 1, 1 / 30.f, true);
        ASSERT_NE(got, 0u);
        const float m = readChannel(got, 1, 1).v[0];
        EXPECT_TRUE(m >= 0.0f && m <= 1.0f) << m;
        EXPECT_EQ(matte.refiner.model, (PixelSize{256, 256}))
            << "a square frame takes the square net";
    }
    EXPECT_EQ(drainGlErrors(), 0u);
}

// ---------------------------------------------------------------------------------------
// Steadiness and smear on a photograph of a person, 960×540 at 30 fps. Each prints its
// figures; the goals: a quarter of the raw net's flips, an overlap of at least 0.85.

class PersonMattePhotoTest : public PersonMatteTest {
  protected:
    static constexpr float kCameraNoise = 0.03f; // standard deviation per channel
    /// The net's own answer of the last update, bilinearly at output size.
    Plane rawNet(int width, int height) {
        const fx::nn::GlNet& net = matte.nets[int(netShapeFor(width, height))];
        const PixelSize size = matte.netInput[int(netShapeFor(width, height))];
        return resizeBilinear(readChannel(net.outputTexture(), size.width, size.height), width,
                              height);
    }

    static constexpr int kWidth = 960, kHeight = 540;
    static constexpr float kDelta = 1.0f / 30.0f;
};

TEST_F(PersonMattePhotoTest, CameraNoiseDoesNotMakeTheEdgeBoil) {
    const Photo photo = loadPhoto("astronaut.png");
    ASSERT_FALSE(photo.rgba.empty());
    std::mt19937 random(7);
    Plane raw[2], refined[2];
    double rawFlips = 0, refinedFlips = 0;
    int pairs = 0;
    for (int i = 0; i < 16; ++i) {
        const Picture picture = photoFrame(photo, kWidth, kHeight, 224, kCameraNoise, &random);
        const uint32_t got =
            matte.update(gl, keep(uploadRgba8(picture)), 1, 1, kWidth, kHeight, kDelta, i == 0);
        ASSERT_NE(got, 0u);
        textures.back().release();
        textures.pop_back();
        raw[i % 2] = rawNet(kWidth, kHeight);
        refined[i % 2] = readChannel(got, kWidth, kHeight);
        if (i < 2) continue; // the first pair: the blend has not begun
        rawFlips += flipShare(raw[0], raw[1]);
        refinedFlips += flipShare(refined[0], refined[1]);
        ++pairs;
    }
    rawFlips /= pairs;
    refinedFlips /= pairs;
    EXPECT_GT(iou(refined[1], raw[1]), 0.9f) << "the steady matte must still be the person";
    std::printf("flips per frame across 0.5, share of the matte: raw net %.3f %%, matte %.3f %%\n",
                100 * rawFlips, 100 * refinedFlips);
    EXPECT_GT(rawFlips, 0.002) << "the noise is meant to shake the net";
    EXPECT_LE(refinedFlips, rawFlips / 4);
}

TEST_F(PersonMattePhotoTest, APanLeavesNoSmear) {
    const Photo photo = loadPhoto("astronaut.png");
    ASSERT_FALSE(photo.rgba.empty());
    const int pixelsPerFrame = 8; // 240 px/s at 30 fps
    float worst = 1, sum = 0;
    int frames = 0;
    for (int i = 0; i < 30; ++i) {
        const Picture picture = photoFrame(photo, kWidth, kHeight, 40 + pixelsPerFrame * i);
        const uint32_t got =
            matte.update(gl, keep(uploadRgba8(picture)), 1, 1, kWidth, kHeight, kDelta, i == 0);
        ASSERT_NE(got, 0u);
        textures.back().release();
        textures.pop_back();
        const float overlap = iou(readChannel(got, kWidth, kHeight), rawNet(kWidth, kHeight));
        worst = std::min(worst, overlap);
        sum += overlap;
        ++frames;
    }
    std::printf("pan at %d px per frame: IoU with the net's own answer mean %.3f, worst %.3f\n",
                pixelsPerFrame, sum / frames, worst);
    EXPECT_GE(sum / frames, 0.85f);
    EXPECT_GE(worst, 0.8f);
}

} // namespace
