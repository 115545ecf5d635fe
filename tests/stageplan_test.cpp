// Where the person key looks on a stage: the crop windows and the sweep
// (effect/person/StageWindows) against the measured reference forms in tests/stage, and the
// regions of a read-back grid (StageRegions). The tracker has tests of its own (stagetracker_test).
#include "effect/person/StageRegions.h"

#include "stage/FrameBoxes.h"
#include "stage/PersonCrops.h"
#include "stage/StageCases.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace blazonet::person;

namespace {

using stage::boxFromPixels;
using stage::expectBox;
using stage::pixelsOf;

void expectSameWindow(const stage::Window& want, const stage::Window& got, double tolerance,
                      const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.w, want.w, tolerance) << what;
    EXPECT_NEAR(got.h, want.h, tolerance) << what;
}

// ---- Windows and the sweep -------------------------------------------------------------------

TEST(StagePlanWindows, SweepGridWidthFollowsTheAspectWithinItsBounds) {
    const struct {
        float aspect;
        int width;
    } cases[] = {{16.0f / 9, 128}, {4.0f / 3, 96},
                 {1.0f, 72},       {9.0f / 16, 41},
                 {0.05f, 8},       {4.0f, 256},
                 {10.0f, 256},     {0.0f, 72},
                 {-2.0f, 72},      {std::numeric_limits<float>::quiet_NaN(), 72}};
    for (const auto& c : cases)
        EXPECT_EQ(sweepGridWidth(c.aspect), c.width) << c.aspect;
}

TEST(StagePlanWindows, SquareWindowAgreesWithTheReferenceOnEveryAspect) {
    const struct {
        int w, h;
        double x0, y0, x1, y1; ///< the person's box in pixels, y down
    } cases[] = {
        {1920, 1080, 800, 200, 1000, 1000}, // standing: the height decides
        {1920, 1080, 100, 900, 700, 1060},  // lying near the bottom: the width decides
        {576, 432, 540, 190, 556, 275},     // a small walker at the right edge
        {512, 512, 20, 17, 363, 512},       // a portrait filling the frame
        {1080, 1920, 300, 600, 700, 1500},  // a phone held upright
        {372, 362, 0, 100, 30, 300},        // cut by the left edge
    };
    for (const auto& c : cases) {
        const stage::Window want =
            stage::squareWindowAround({{c.x0, c.y0}, {c.x1, c.y0}, {c.x1, c.y1}, {c.x0, c.y1}});
        const FrameBox got = squareWindowAround(boxFromPixels(c.x0, c.y0, c.x1, c.y1, c.w, c.h),
                                                float(c.w) / float(c.h));
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h);
        expectSameWindow(want, pixelsOf(got, c.w, c.h), 1e-3 * c.h, what);
    }
}

TEST(StagePlanWindows, SweepIsTheWholeFrameThenTheReferenceTiles) {
    const struct {
        int w, h;
        int windows; ///< the whole frame and the tiles
    } cases[] = {{1920, 1080, 22}, {576, 432, 16}, {768, 576, 16},
                 {400, 400, 10},   {372, 362, 13}, {1080, 1920, 22}};
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h);
        FrameBox windows[kMaxSweepWindows];
        const int count = sweepWindows(float(c.w) / float(c.h), windows);
        ASSERT_EQ(count, c.windows) << what;
        expectSameWindow({0, 0, double(c.w), double(c.h)}, pixelsOf(windows[0], c.w, c.h), 1e-3,
                         what + " whole frame");
        const std::vector<stage::Window> tiles = stage::tileWindows(c.w, c.h);
        ASSERT_EQ(size_t(count - 1), tiles.size()) << what;
        for (size_t i = 0; i < tiles.size(); ++i)
            expectSameWindow(tiles[i], pixelsOf(windows[i + 1], c.w, c.h), 1e-3 * c.h,
                             what + " tile " + std::to_string(i));
    }
}

TEST(StagePlanWindows, FramesTooLongForTheTilesSpreadFewerThatStillCover) {
    // The reference would need more than 10 tiles along the long side: 10 are kept, spread
    // from edge to edge, overlapping by less than half; past 5:1 they grow so they still meet.
    const struct {
        float aspect;
        int windows;
    } cases[] = {{3.0f, 31}, {1.0f / 3.0f, 31}, {8.0f, 21}, {1.0f / 8.0f, 21}, {40.0f, 11}};
    for (const auto& c : cases) {
        FrameBox windows[kMaxSweepWindows];
        const int count = sweepWindows(c.aspect, windows);
        ASSERT_EQ(count, c.windows) << c.aspect;
        for (int i = 1; i < count; ++i) {
            const FrameBox& t = windows[i];
            EXPECT_NEAR((t.x1 - t.x0) * c.aspect, t.y1 - t.y0, 1e-4f * std::max(c.aspect, 1.0f))
                << c.aspect << ": square in pixels";
        }
        // Every point of the frame lies in some tile: no strip is never looked at.
        int uncovered = 0;
        for (int y = 0; y <= 40; ++y)
            for (int x = 0; x <= 400; ++x) {
                const float u = x / 400.0f, v = y / 40.0f;
                uncovered += std::none_of(windows + 1, windows + count, [&](const FrameBox& t) {
                    return u >= t.x0 - 1e-5f && u <= t.x1 + 1e-5f && v >= t.y0 - 1e-5f &&
                           v <= t.y1 + 1e-5f;
                });
            }
        EXPECT_EQ(uncovered, 0) << c.aspect;
    }
}

// ---- Regions of a read-back grid ---------------------------------------------------------------

/// A grid drawn as text, top line first ('#' = 255, '+' = 128, '-' = 127, '.' = 0), stored
/// row 0 at the bottom as the GL side reads it back.
struct DrawnGrid {
    std::vector<uint8_t> values;
    MatteGrid grid;
    explicit DrawnGrid(const std::vector<std::string>& lines) {
        const int w = int(lines[0].size()), h = int(lines.size());
        values.assign(size_t(w * h), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const char c = lines[size_t(h - 1 - y)][size_t(x)];
                values[size_t(y * w + x)] = c == '#' ? 255 : c == '+' ? 128 : c == '-' ? 127 : 0;
            }
        grid = {values.data(), w, h};
    }
};

/// A box in cells of a w × h grid, y up, as gridRegions gives it.
FrameBox cells(int x0, int y0, int x1, int y1, int w, int h) {
    return {float(x0) / w, float(y0) / h, float(x1) / w, float(y1) / h};
}

struct RegionCase {
    const char* what;
    std::vector<std::string> lines;
    float minHeight;
    int capacity;
    std::vector<FrameBox> want; ///< in cells (x0, y0, x1, y1), y up; largest first
};

TEST(StagePlanRegions, ConnectedKeyedCellsTallEnoughLargestFirst) {
    static RegionScratch scratch; // large: not on the stack
    const RegionCase cases[] = {
        {"touching corners are two people",
         {"##....", "##....", "..##..", "..##..", "......"},
         0.0f,
         8,
         {{2, 1, 4, 3}, {0, 3, 2, 5}}}, // equal size: the one found first (lower rows) first
        {"touching sides are one",
         {"##....", "####..", "..##..", "......"},
         0.0f,
         8,
         {{0, 1, 4, 4}}},
        {"128 is keyed, 127 is not", {"++..--", "++..--", "......"}, 0.0f, 8, {{0, 1, 2, 3}}},
        {"shorter than the least height is left out",
         {"#...#.", "#...#.", "#.....", "#.###."},
         0.75f,
         8,
         {{0, 0, 1, 4}}},
        {"largest first whatever the order found",
         {"#..####", "#..####", "...####", "##.....", "##....."},
         0.0f,
         8,
         {{3, 2, 7, 5}, {0, 0, 2, 2}, {0, 3, 1, 5}}},
        {"capacity keeps the largest",
         {"#..####", "#..####", "...####", "##.....", "##....."},
         0.0f,
         2,
         {{3, 2, 7, 5}, {0, 0, 2, 2}}},
        {"nothing keyed", {"....", "...."}, 0.0f, 8, {}},
    };
    for (const RegionCase& c : cases) {
        const DrawnGrid g(c.lines);
        FrameBox out[8];
        const int count = gridRegions(g.grid, c.minHeight, out, c.capacity, scratch);
        ASSERT_EQ(count, int(c.want.size())) << c.what;
        for (int i = 0; i < count; ++i) {
            const FrameBox& w = c.want[size_t(i)];
            expectBox(
                cells(int(w.x0), int(w.y0), int(w.x1), int(w.y1), g.grid.width, g.grid.height),
                out[i], std::string(c.what) + " #" + std::to_string(i));
        }
    }
}

TEST(StagePlanRegions, AgreesWithTheReferenceOnARandomMatte) {
    static RegionScratch scratch;
    const int w = 96, h = 72;
    std::mt19937 random(18);
    std::vector<uint8_t> topDown(size_t(w * h), 0), values(size_t(w * h), 0);
    for (int blob = 0; blob < 40; ++blob) { // rectangles of random size, some touching
        const int x = int(random() % w), y = int(random() % h);
        const int bw = 1 + int(random() % 6), bh = 1 + int(random() % 14);
        for (int yy = y; yy < std::min(h, y + bh); ++yy)
            for (int xx = x; xx < std::min(w, x + bw); ++xx)
                topDown[size_t(yy * w + xx)] = 1;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            values[size_t(y * w + x)] = topDown[size_t((h - 1 - y) * w + x)] ? 200 : 30;
    const int minRows = 6; // 1/12 of the grid
    const std::vector<stage::Polygon> want = stage::keyedRegions(topDown, w, h, minRows);
    FrameBox got[kMaxSweepWindows * 2];
    const int count =
        gridRegions({values.data(), w, h}, kMinPersonHeight, got, kMaxSweepWindows * 2, scratch);
    ASSERT_GT(want.size(), 5u);
    ASSERT_EQ(size_t(count), want.size());
    for (const stage::Polygon& p : want) { // the same boxes, in whatever order
        const FrameBox box = boxFromPixels(p[0].x, p[0].y, p[2].x, p[2].y, w, h);
        const bool present = std::any_of(got, got + count, [&](const FrameBox& b) {
            return std::abs(b.x0 - box.x0) < 1e-5f && std::abs(b.y0 - box.y0) < 1e-5f &&
                   std::abs(b.x1 - box.x1) < 1e-5f && std::abs(b.y1 - box.y1) < 1e-5f;
        });
        EXPECT_TRUE(present) << p[0].x << "," << p[0].y << " " << p[2].x << "," << p[2].y;
    }
    for (int i = 1; i < count; ++i)
        EXPECT_GE((got[i - 1].x1 - got[i - 1].x0) * (got[i - 1].y1 - got[i - 1].y0),
                  (got[i].x1 - got[i].x0) * (got[i].y1 - got[i].y0) - 1e-6f);
}

TEST(StagePlanRegions, GridsItCannotHoldGiveNothing) {
    static RegionScratch scratch;
    std::vector<uint8_t> big(size_t(kSweepGridLines * kSweepGridMaxWidth + 1), 255);
    FrameBox out[4];
    EXPECT_EQ(gridRegions({nullptr, 4, 4}, 0, out, 4, scratch), 0);
    EXPECT_EQ(
        gridRegions({big.data(), kSweepGridMaxWidth + 1, kSweepGridLines}, 0, out, 4, scratch), 0);
    EXPECT_EQ(gridRegions({big.data(), 4, 4}, 0, out, 0, scratch), 0);
    EXPECT_EQ(gridRegions({big.data(), 4, 4}, 0, out, 4, scratch), 1);
}

} // namespace
