// People from the finder's heads (effect/person/FinderBoxes): peaks of the centre map, their
// regressed boxes placed on the frame through the net's letterbox, on small hand-made heads.
#include "effect/person/FinderBoxes.h"
#include "effect/person/StageWindows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using blazonet::person::FinderHeads;
using blazonet::person::findPeople;
using blazonet::person::FoundPerson;
using blazonet::person::FrameBox;
using blazonet::person::kMaxFinderPeople;
using blazonet::person::letterboxWindow;

/// Heads of w × h cells, RGBA a cell as read back; everything 0 until set.
struct Heads {
    int w, h;
    std::vector<float> centre, size, offset;
    Heads(int width, int height)
        : w(width), h(height), centre(size_t(w) * h * 4), size(centre.size()),
          offset(centre.size()) {}
    /// A person centred at cell (x, y) (row 0 at the top) plus (dy, dx), bh × bw cells.
    void person(int x, int y, float score, float bh, float bw, float dy = 0, float dx = 0) {
        const size_t at = (size_t(y) * w + x) * 4;
        centre[at] = score;
        size[at] = bh, size[at + 1] = bw;
        offset[at] = dy, offset[at + 1] = dx;
    }
    FinderHeads view() const { return {centre.data(), size.data(), offset.data(), w, h, 4}; }
};

void expectBox(const FrameBox& got, const FrameBox& want) {
    EXPECT_NEAR(got.x0, want.x0, 1e-5);
    EXPECT_NEAR(got.y0, want.y0, 1e-5);
    EXPECT_NEAR(got.x1, want.x1, 1e-5);
    EXPECT_NEAR(got.y1, want.y1, 1e-5);
}

constexpr FrameBox kWhole{0, 0, 1, 1};

TEST(FinderBoxes, PeaksBecomeBoxesStrongestFirstOnTheFrame) {
    Heads heads(64, 40);
    // A person at cell (10, 8) offset by (0.5, 0.25) cells, 16 tall and 6 wide: centre
    // x = 10.25, y = 8.5 (from the top) → x 7.25…13.25, y 0.5…16.5 of 40 (y up: 1 − …).
    heads.person(10, 8, 0.6f, 16, 6, 0.5f, 0.25f);
    heads.person(40, 20, 0.9f, 10, 4);
    heads.person(41, 21, 0.8f, 10, 4); // beside a stronger peak: not a peak of its own
    heads.person(60, 35, 0.1f, 10, 4); // below the threshold
    FoundPerson out[kMaxFinderPeople];
    const int n = findPeople(heads.view(), 0.15f, kWhole, out, kMaxFinderPeople);
    ASSERT_EQ(n, 2);
    EXPECT_FLOAT_EQ(out[0].score, 0.9f);
    expectBox(out[0].box, {38.0f / 64, 1 - 25.0f / 40, 42.0f / 64, 1 - 15.0f / 40});
    EXPECT_FLOAT_EQ(out[1].score, 0.6f);
    expectBox(out[1].box, {7.25f / 64, 1 - 16.5f / 40, 13.25f / 64, 1 - 0.5f / 40});
}

TEST(FinderBoxes, TheLetterboxPlacesBoxesOnTheFrameAndClipsThem) {
    // A 4:3 frame letterboxed into a 1.6:1 input: bars left and right.
    const FrameBox window = letterboxWindow(4.0f / 3.0f, 1.6f);
    EXPECT_NEAR(window.x0, -0.1f, 1e-6);
    EXPECT_NEAR(window.x1, 1.1f, 1e-6);
    EXPECT_EQ(window.y0, 0.0f);
    EXPECT_EQ(window.y1, 1.0f);
    const FrameBox wide = letterboxWindow(21.0f / 9.0f, 1.6f); // bars above and below
    EXPECT_EQ(wide.x0, 0.0f);
    EXPECT_NEAR(wide.y1 - wide.y0, (21.0f / 9.0f) / 1.6f, 1e-6);
    EXPECT_NEAR(wide.y0 + wide.y1, 1.0f, 1e-6);

    Heads heads(64, 40);
    heads.person(32, 20, 0.5f, 20, 16); // the middle: x 24…40 of 64, y 10…30 of 40
    heads.person(2, 20, 0.4f, 20, 8);   // reaching into the bar on the left: clipped
    FoundPerson out[kMaxFinderPeople];
    ASSERT_EQ(findPeople(heads.view(), 0.15f, window, out, kMaxFinderPeople), 2);
    const float w = 1.2f; // the window's width in frame widths
    expectBox(out[0].box, {-0.1f + w * 24 / 64, 0.25f, -0.1f + w * 40 / 64, 0.75f});
    EXPECT_EQ(out[1].box.x0, 0.0f);
    EXPECT_NEAR(out[1].box.x1, -0.1f + w * 6 / 64, 1e-5);
}

TEST(FinderBoxes, CapacityAndBrokenHeadsAreRespected) {
    Heads heads(64, 40);
    for (int i = 0; i < 9; ++i) // nine people far apart, rising scores
        heads.person(3 + 7 * i, 5 + 3 * i, 0.2f + 0.05f * i, 8, 4);
    FoundPerson out[kMaxFinderPeople + 2];
    EXPECT_EQ(findPeople(heads.view(), 0.15f, kWhole, out, kMaxFinderPeople + 2), kMaxFinderPeople);
    EXPECT_FLOAT_EQ(out[0].score, 0.6f);
    EXPECT_EQ(findPeople(heads.view(), 0.15f, kWhole, out, 2), 2);
    EXPECT_FLOAT_EQ(out[1].score, 0.55f);
    // Nothing at all, or heads that are not there: nobody.
    EXPECT_EQ(findPeople(Heads(8, 8).view(), 0.15f, kWhole, out, 6), 0);
    FinderHeads broken = heads.view();
    broken.boxSize = nullptr;
    EXPECT_EQ(findPeople(broken, 0.15f, kWhole, out, 6), 0);
    broken = heads.view();
    broken.width = 0;
    EXPECT_EQ(findPeople(broken, 0.15f, kWhole, out, 6), 0);
    // A negative size regressed is an empty box, not an inverted one.
    Heads odd(16, 16);
    odd.person(8, 8, 0.7f, -3, -2);
    ASSERT_EQ(findPeople(odd.view(), 0.15f, kWhole, out, 6), 1);
    EXPECT_LE(out[0].box.x0, out[0].box.x1);
    EXPECT_LE(out[0].box.y0, out[0].box.y1);
}

} // namespace
