// The stage key's passes on the headless GL context: a window of the input cut out for the
// square net against the reference crop on a real stage photograph, answers pasted back by
// maximum against the reference paste, and the read-back ring handing grids over in order.
#include "effect/person/PersonMatte.h"
#include "effect/person/StageKey.h"
#include "fx/gl/FrameBracket.h"
#include "fx/gl/Gl.h"
#include "fx/gl/GlTexture.h"
#include "stage/PersonCrops.h"
#include "stage/StageCases.h"
#include "stage/StagePhoto.h"
#include "stage/TargetPixels.h"
#include "support/AllocationCounter.h"
#include "support/GlTest.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace blazonet::person;
using testsupport::drainGlErrors;

using stage::readRgba;

namespace {

std::vector<float> readRed(const fx::RenderTarget& target) {
    const std::vector<float> rgba = readRgba(target);
    std::vector<float> red(rgba.size() / 4);
    for (size_t i = 0; i < red.size(); ++i)
        red[i] = rgba[i * 4];
    return red;
}

/// A one-channel answer (bottom row first) as an R32F texture.
fx::GlTexture uploadAnswer(const std::vector<float>& v, int w, int h) {
    fx::GlTexture texture;
    EXPECT_TRUE(texture.create(w, h, GL_R32F, GL_NEAREST, GL_CLAMP_TO_EDGE, v.data(), GL_RED,
                               GL_FLOAT, false));
    return texture;
}

class StagePassesTest : public testsupport::GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        gl.beginFrame(0);
        ASSERT_TRUE(key.createPrograms());
        ASSERT_TRUE(key.ensureCropTargets({256, 256}, {256, 256}));
    }
    void TearDown() override {
        gl.restore();
        key.release();
        for (auto& texture : textures)
            texture.release();
        EXPECT_EQ(drainGlErrors(), 0u);
    }
    uint32_t keep(fx::GlTexture texture) {
        textures.push_back(texture);
        return texture.id;
    }

    fx::FrameBracket gl;
    StageKey key;
    std::vector<fx::GlTexture> textures;
};

// ---- The crop --------------------------------------------------------------------------------

struct CropCase {
    const char* what;
    const char* photo;    ///< a case of the outline table
    int person;           ///< whose window; -1: the window below
    stage::Window window; ///< pixels, y down (when person < 0)
    int padX, padY;       ///< unused texels right of and above the picture
};

TEST_F(StagePassesTest, CropMatchesTheReferenceOnAStagePhoto) {
    std::string error;
    const std::vector<stage::StageCase> cases = stage::loadStageCases(error);
    ASSERT_FALSE(cases.empty()) << error;
    const std::string dir = std::string(testsupport::binaryDir()) + "/stage-photos";
    const CropCase table[] = {
        {"a small walker: many pixels to few, a little", "walkers", 2, {}, 0, 0},
        {"a man near the edge: the window reaches past the picture", "two-men", 0, {}, 0, 0},
        {"a window far larger than the picture: averaged, black around",
         "court",
         -1,
         {-300, -250, 900, 900},
         0,
         0},
        {"a padded input: only the used part counts", "two-men-stage", 1, {}, 37, 21},
    };
    for (const CropCase& c : table) {
        SCOPED_TRACE(c.what);
        const stage::StageCase* found = stage::caseNamed(cases, c.photo);
        ASSERT_NE(found, nullptr) << c.photo;
        const stage::Picture p = stage::casePicture(*found, dir, error);
        ASSERT_GT(p.w, 0) << error;
        // Whole pixels, as the reference takes any window, so what differs is the averaging.
        const stage::Window exact =
            c.person >= 0 ? stage::squareWindowAround(stage::caseOutlines(*found)[size_t(c.person)])
                          : c.window;
        const double side = std::round(exact.w);
        const stage::Window win{std::floor(exact.x), std::floor(exact.y), side, side};
        // The picture bottom row first in a texture with bright garbage in its padding.
        const int tw = p.w + c.padX, th = p.h + c.padY;
        std::vector<uint8_t> texels(size_t(tw) * size_t(th) * 4, 250);
        for (int y = 0; y < p.h; ++y)
            std::copy_n(&p.rgba[size_t(p.h - 1 - y) * size_t(p.w) * 4], size_t(p.w) * 4,
                        &texels[size_t(y) * size_t(tw) * 4]);
        fx::GlTexture input;
        ASSERT_TRUE(input.create(tw, th, GL_RGBA8, GL_LINEAR, GL_CLAMP_TO_EDGE, texels.data(),
                                 GL_RGBA, GL_UNSIGNED_BYTE, false));
        keep(input);
        const FrameBox box{float(win.x / p.w), float(1.0 - (win.y + win.h) / p.h),
                           float((win.x + win.w) / p.w), float(1.0 - win.y / p.h)};
        key.drawCrop(gl, input.id, float(p.w) / float(tw), float(p.h) / float(th), box);
        const std::vector<float> got = readRgba(key.cropInput);
        const refnet::Tensor want = stage::windowInput(p, win, {256, 256, 3});
        double sum = 0, worst = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                for (int k = 0; k < 3; ++k) {
                    const double d = std::abs(got[(size_t(255 - y) * 256 + size_t(x)) * 4 + k] -
                                              want.at(y, x, k));
                    sum += d;
                    worst = std::max(worst, d);
                }
        const double mean = 255 * sum / (256.0 * 256.0 * 3.0);
        std::printf("[          ] %s: mean %.2f levels, worst %.0f\n", c.photo, mean, 255 * worst);
        EXPECT_LT(mean, 2.0);
    }
}

// ---- Pasting back ----------------------------------------------------------------------------

/// An 8 × 8 answer rising from left to right and a little with height, bottom row first.
std::vector<float> ramp() {
    std::vector<float> v(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            v[size_t(y) * 8 + size_t(x)] = 0.1f * float(x) + 0.03f * float(y);
    return v;
}

/// The answer as the reference takes it: top row first.
refnet::Tensor referenceAnswer(const std::vector<float>& bottomUp) {
    refnet::Tensor t = refnet::zeros({8, 8, 1});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            t.v[size_t(y) * 8 + size_t(x)] = bottomUp[size_t(7 - y) * 8 + size_t(x)];
    return t;
}

/// A frame box (y up) as the reference's pixel window (y down) on a w × h frame.
stage::Window pixelWindow(const FrameBox& b, int w, int h) {
    return {double(b.x0) * w, (1.0 - double(b.y1)) * h, double(b.x1 - b.x0) * w,
            double(b.y1 - b.y0) * h};
}

struct Pasted {
    std::vector<float> answer; ///< 8 × 8, bottom row first
    FrameBox window;
};

TEST_F(StagePassesTest, PastesKeepTheLargerAndMatchTheReferencePaste) {
    // Three people on a 60 × 40 frame, windows overlapping, one reaching past the frame; the
    // second answers 0 where it overlaps the first, the third 0.3 everywhere.
    const int w = 60, h = 40;
    ASSERT_TRUE(key.ensureFrameTargets({{16, 9}, w, {w, h}}));
    ASSERT_TRUE(key.ensureCropTargets({256, 256}, {8, 8})); // slots hold the answers as they are
    const Pasted pasted[] = {{ramp(), {0.05f, 0.1f, 0.45f, 0.7f}},
                             {std::vector<float>(64, 0.0f), {0.3f, 0.0f, 0.7f, 0.6f}},
                             {std::vector<float>(64, 0.3f), {0.6f, 0.5f, 1.2f, 1.4f}}};
    auto tracker = std::make_unique<StageTracker>();
    std::vector<float> want(size_t(w) * size_t(h), 0.0f); // top row first
    const int lines = kSweepGridLines;                    // the sweep: w × lines
    std::vector<float> wantSweep(size_t(w) * size_t(lines), 0.0f);
    for (int i = 0; i < 3; ++i) {
        const uint32_t answer = keep(uploadAnswer(pasted[i].answer, 8, 8));
        key.keepPersonAnswer(gl, i, answer, uint32_t(i + 1), pasted[i].window);
        // The sweep takes the same answers the same way.
        key.pasteIntoSweep(gl, answer, pasted[i].window, false);
        StagePerson& person = tracker->people[i];
        person.id = uint32_t(i + 1);
        person.hasMatte = true;
        person.matteWindow = pasted[i].window;
        const refnet::Tensor reference = referenceAnswer(pasted[i].answer);
        stage::pasteMax(want, w, h, reference, pixelWindow(pasted[i].window, w, h));
        stage::pasteMax(wantSweep, w, lines, reference, pixelWindow(pasted[i].window, w, lines));
    }
    // A person without an answer yet and a freed slot draw nothing.
    tracker->people[3].id = 7;
    tracker->people[3].matteWindow = {0, 0, 1, 1};
    tracker->people[4].hasMatte = true;
    tracker->people[4].matteWindow = {0, 0, 1, 1};
    key.drawComposite(gl, *tracker);
    const std::vector<float> composite = readRed(key.composite);
    const std::vector<float> sweep = readRed(key.sweep);
    ASSERT_EQ(drainGlErrors(), 0u);
    // Both against the reference, bottom row first: R16F to half precision, R8 to a level.
    const auto differing = [&](const std::vector<float>& got, const std::vector<float>& ref,
                               int rows, float tolerance) {
        int n = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < w; ++x)
                n += std::abs(got[size_t(y) * size_t(w) + size_t(x)] -
                              ref[size_t(rows - 1 - y) * size_t(w) + size_t(x)]) > tolerance;
        return n;
    };
    EXPECT_EQ(differing(composite, want, h, 2e-3f), 0) << "composite texels unlike the reference";
    EXPECT_EQ(differing(sweep, wantSweep, lines, 0.5f / 255 + 1e-4f), 0)
        << "sweep cells unlike the reference";
    // Spot checks in frame pixels (y up): the first person under the second's zero answer,
    // the third alone, and nobody.
    const auto at = [&](int x, int y) { return composite[size_t(y) * size_t(w) + size_t(x)]; };
    EXPECT_GT(at(25, 20), 0.5f) << "the second window erased the first";
    EXPECT_NEAR(at(55, 35), 0.3f, 1e-3f);
    EXPECT_FLOAT_EQ(at(1, 38), 0.0f);
    // After the last window is read back the next sweep starts from nothing.
    key.pasteIntoSweep(gl, keep(uploadAnswer(std::vector<float>(64, 0.0f), 8, 8)), {0, 0, 1, 1},
                       true);
    const std::vector<float> cleared = readRed(key.sweep);
    EXPECT_EQ(*std::max_element(cleared.begin(), cleared.end()), 0.0f);
    key.pasteIntoSweep(gl, keep(uploadAnswer(std::vector<float>(64, 0.5f), 8, 8)), {0, 0, 1, 1},
                       false);
    key.clearSweep(gl);
    const std::vector<float> reset = readRed(key.sweep);
    EXPECT_EQ(*std::max_element(reset.begin(), reset.end()), 0.0f);
}

// ---- Reading back --------------------------------------------------------------------------

TEST_F(StagePassesTest, ReadBackGridsArriveInOrderWithTheirIds) {
    // A sweep 75 cells wide (rows packed with padding) between person answers that differ.
    ASSERT_TRUE(key.ensureFrameTargets({{16, 9}, 75, {64, 36}}));
    ASSERT_TRUE(key.ensureCropTargets({256, 256}, {8, 8}));
    GLuint hostPack = 0;
    glGenBuffers(1, &hostPack);
    gl.restore();
    glBindBuffer(GL_PIXEL_PACK_BUFFER, hostPack); // the host's, to be found again
    gl.beginFrame(0);
    std::vector<float> leftHalf(64, 0.0f);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            leftHalf[size_t(y) * 8 + size_t(x)] = 1.0f;
    const uint32_t left = keep(uploadAnswer(leftHalf, 8, 8));
    const uint32_t full = keep(uploadAnswer(std::vector<float>(64, 1.0f), 8, 8));
    const FrameBox windowA{0.1f, 0.2f, 0.3f, 0.4f}, windowB{0.5f, 0.1f, 0.9f, 0.8f};
    key.keepPersonAnswer(gl, 0, left, 11, windowA);
    key.pasteIntoSweep(gl, full, {0.0f, 0.0f, 0.5f, 1.0f}, true);
    key.keepPersonAnswer(gl, 1, full, 12, windowB);
    EXPECT_EQ(key.readback.inFlight, 3);
    gl.restore();
    GLint bound = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), hostPack) << "the host's pack buffer is back";
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glDeleteBuffers(1, &hostPack);
    gl.beginFrame(0);
    glFinish(); // every fence signalled: what follows only polls

    StageAnswer a;
    ASSERT_TRUE(key.readback.takeReady(a));
    EXPECT_EQ(a.kind, StageAnswerKind::Person);
    EXPECT_EQ(a.id, 11u);
    EXPECT_FLOAT_EQ(a.window.x1, windowA.x1);
    ASSERT_EQ(a.grid.width, kPersonGridSide);
    ASSERT_EQ(a.grid.height, kPersonGridSide);
    for (int y = 0; y < kPersonGridSide; y += 7) {
        EXPECT_EQ(a.grid.values[y * kPersonGridSide + 3], 255) << "left half keyed, row " << y;
        EXPECT_EQ(a.grid.values[y * kPersonGridSide + 28], 0) << "right half not, row " << y;
    }
    ASSERT_TRUE(key.readback.takeReady(a));
    EXPECT_EQ(a.kind, StageAnswerKind::Sweep);
    ASSERT_EQ(a.grid.width, 75);
    ASSERT_EQ(a.grid.height, kSweepGridLines);
    for (int y = 0; y < kSweepGridLines; y += 13) // cell centres left of 37.5 lie in the window
        for (int x : {0, 36, 37, 38, 74})
            EXPECT_EQ(a.grid.values[y * 75 + x], x <= 36 ? 255 : 0) << x << "," << y;
    ASSERT_TRUE(key.readback.takeReady(a));
    EXPECT_EQ(a.id, 12u);
    EXPECT_EQ(a.grid.values[0], 255);
    EXPECT_FALSE(key.readback.takeReady(a)) << "nothing more in flight";

    // A full ring drops what comes next instead of waiting, and goes on once drained.
    for (int i = 0; i < StageReadback::kRing; ++i)
        key.keepPersonAnswer(gl, 2, full, uint32_t(20 + i), windowA);
    EXPECT_FALSE(key.readback.request(key.personGrid.framebuffer, kPersonGridSide, kPersonGridSide,
                                      StageAnswerKind::Person, 99, windowA));
    EXPECT_EQ(key.readback.dropped, 1);
    glFinish();
    for (int i = 0; i < StageReadback::kRing; ++i) {
        ASSERT_TRUE(key.readback.takeReady(a));
        EXPECT_EQ(a.id, uint32_t(20 + i));
    }
    key.keepPersonAnswer(gl, 2, left, 30, windowB);
    glFinish();
    ASSERT_TRUE(key.readback.takeReady(a));
    EXPECT_EQ(a.id, 30u);
    // Requests in flight are forgotten when the frame's shape changes.
    key.keepPersonAnswer(gl, 2, left, 31, windowB);
    key.readback.forget();
    glFinish();
    EXPECT_FALSE(key.readback.takeReady(a));
}

TEST_F(StagePassesTest, GpuBytesCountEveryTargetAndReleaseIsSafeTwice) {
    ASSERT_TRUE(key.ensureFrameTargets({{256, 144}, 128, {480, 270}}));
    const size_t frame =
        256 * 144 * 2 + 128 * kSweepGridLines + 480 * 270 * 2 + kPersonGridSide * kPersonGridSide;
    const size_t crops = 256 * 256 * 4 + kMaxPeople * 256 * 256 * 2;
    EXPECT_EQ(key.gpuBytes(), frame + crops + key.readback.gpuBytes());
    EXPECT_GE(key.readback.gpuBytes(), size_t(StageReadback::kRing * StageReadback::kMaxBytes));
    key.release();
    key.release();
    EXPECT_EQ(key.gpuBytes(), 0u);
    EXPECT_EQ(key.vertexArray, 0u);
}

// ---- The whole key on a stage ------------------------------------------------------------------

TEST_F(StagePassesTest, TheMatteFollowsTheWalkersAndItsSteadyFramesAllocateNothing) {
    std::string error;
    const std::vector<stage::StageCase> cases = stage::loadStageCases(error);
    const auto walkers = std::find_if(
        cases.begin(), cases.end(), [](const stage::StageCase& c) { return c.name == "walkers"; });
    ASSERT_NE(walkers, cases.end()) << error;
    const stage::Picture p = stage::casePicture(
        *walkers, std::string(testsupport::binaryDir()) + "/stage-photos", error);
    ASSERT_GT(p.w, 0) << error;
    std::vector<uint8_t> bottomUp(p.rgba.size());
    for (int y = 0; y < p.h; ++y)
        std::copy_n(&p.rgba[size_t(p.h - 1 - y) * size_t(p.w) * 4], size_t(p.w) * 4,
                    &bottomUp[size_t(y) * size_t(p.w) * 4]);
    fx::GlTexture input;
    ASSERT_TRUE(input.create(p.w, p.h, GL_RGBA8, GL_LINEAR, GL_CLAMP_TO_EDGE, bottomUp.data(),
                             GL_RGBA, GL_UNSIGNED_BYTE, false));
    keep(input);
    auto matte = std::make_unique<PersonMatte>();
    matte->create();
    // Until a sweep has been read back and everyone it found has been run once.
    for (int frame = 0; frame < 70; ++frame)
        ASSERT_NE(matte->update(gl, input.id, 1, 1, p.w, p.h, 1 / 30.f, frame == 0), 0u) << frame;
    int shown = 0;
    for (const StagePerson& person : matte->tracker.people)
        shown += person.id != 0 && person.hasMatte;
    EXPECT_GE(shown, 3) << "walkers followed";
    EXPECT_FALSE(matte->tracker.showsWholeFrame());
    size_t nets = 0;
    for (const auto& net : matte->nets)
        nets += net.textureBytes + net.weightBytes;
    EXPECT_GT(matte->stage.gpuBytes(), 0u);
    EXPECT_EQ(matte->gpuBytes(),
              matte->refiner.gpuBytes() + matte->stage.gpuBytes() + matte->light.gpuBytes() + nets);
    testsupport::startCountingAllocations();
    for (int frame = 0; frame < 12; ++frame)
        matte->update(gl, input.id, 1, 1, p.w, p.h, 1 / 30.f, false);
    glFinish();
    EXPECT_EQ(testsupport::stopCountingAllocations(), 0);
    EXPECT_EQ(matte->stage.readback.dropped, 0) << "grids dropped: the ring was full";
    EXPECT_EQ(drainGlErrors(), 0u);
    matte->release();
}

// Every shader compiled while it is in place gets garbage.
PFNGLCOMPILESHADERPROC gRealCompile = nullptr;
void APIENTRY garbleCompile(GLuint shader) {
    const GLchar* broken = "#version 410 core\nthis is not GLSL;\n";
    glShaderSource(shader, 1, &broken, nullptr);
    gRealCompile(shader);
}

TEST_F(StagePassesTest, ASquareNetThatCannotBeMadeTurnsTheMatteOffOnce) {
    // A landscape frame: the first frames need only the landscape net; the first window asks
    // for the square one, whose programs then fail.
    fx::GlTexture input;
    const std::vector<uint8_t> grey(size_t(64) * 36 * 4, 128);
    ASSERT_TRUE(input.create(64, 36, GL_RGBA8, GL_LINEAR, GL_CLAMP_TO_EDGE, grey.data(), GL_RGBA,
                             GL_UNSIGNED_BYTE, false));
    keep(input);
    auto matte = std::make_unique<PersonMatte>();
    matte->create();
    ASSERT_NE(matte->update(gl, input.id, 1, 1, 64, 36, 1 / 30.f, true), 0u);
    ASSERT_TRUE(matte->nets[int(NetShape::Square)].draws.empty()) << "made before it is needed";
    gRealCompile = fxgl_glCompileShader;
    fxgl_glCompileShader = garbleCompile;
    testing::internal::CaptureStderr();
    int off = 0;
    for (int frame = 0; frame < 8; ++frame)
        off += matte->update(gl, input.id, 1, 1, 64, 36, 1 / 30.f, false) == 0;
    const uint32_t after = matte->update(gl, input.id, 1, 1, 64, 36, 1 / 30.f, false);
    const std::string said = testing::internal::GetCapturedStderr();
    fxgl_glCompileShader = gRealCompile;
    EXPECT_GE(off, 1) << "no frame asked for the square net";
    EXPECT_EQ(after, 0u) << "stays off until release";
    const std::string line =
        "person matte off: could not make the square person net (its programs did not build)";
    ASSERT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find("person matte off", said.find(line) + 1), std::string::npos) << said;
    EXPECT_EQ(drainGlErrors(), 0u);
    matte->release();
    matte->create();
    EXPECT_NE(matte->update(gl, input.id, 1, 1, 64, 36, 1 / 30.f, true), 0u) << "starts afresh";
    matte->release();
}

} // namespace
