#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "effect/WordPlacement.h"

namespace {

using blazonet::InkBox;
using blazonet::WordPlacement;
using blazonet::WordStyle;

WordStyle styleWith(int layout, int motion) {
    WordStyle style = blazonet::wordStyleOf(blazonet::defaultSettings());
    style.layout = layout;
    style.motion = motion;
    return style;
}

TEST(WordPlacement, FullHdSizeFromCapHeight) {
    const InkBox ink{0.0f, 0.0f, 2.0f, 0.7f};
    const WordPlacement p = blazonet::placeWord(ink, 0.7f, 1920.0f, 1080.0f,
                                                styleWith(blazonet::kLayoutCenter, 3), 0, 1.0f);
    EXPECT_NEAR(p.scale, 185.142857f, 1e-3f); // 1080 * 0.12 / 0.7
    EXPECT_NEAR(0.7f * p.scale, 129.6f, 1e-3f);
    EXPECT_NEAR(p.baseline, 140.4f, 1e-3f);
    EXPECT_NEAR(p.inkWidth, 2.0f * 185.142857f * 1.6f, 1e-2f);

    // A tiny cap height is floored at 0.1 em so the word cannot blow up.
    const WordPlacement tiny = blazonet::placeWord(ink, 0.02f, 1920.0f, 1080.0f,
                                                   styleWith(blazonet::kLayoutCenter, 3), 0, 1.0f);
    EXPECT_NEAR(tiny.scale, 1080.0f * 0.12f / 0.1f, 1e-3f);
}

// 1000 x 500 output, cap height 0.5 em and "Word Size" 0.1: 100 px/em; stretch 1.5.
struct LayoutCase {
    const char* name;
    int layout;
    float inkEm;   // ink width in em
    float maxY;    // top of the ink in em
    float wordY;   // "Word Y"
    float wordX;   // "Word X"
    float scale;   // expected px/em
    float inkLeft; // expected xs
};

const LayoutCase kLayoutCases[] = {
    {"left", blazonet::kLayoutLeft, 2.0f, 0.5f, 0.13f, 0.0f, 100.0f, -20.0f},
    {"left shifted", blazonet::kLayoutLeft, 2.0f, 0.5f, 0.13f, 0.1f, 100.0f, 80.0f},
    {"right", blazonet::kLayoutRight, 2.0f, 0.5f, 0.13f, 0.0f, 100.0f, 1020.0f - 300.0f},
    {"right shifted", blazonet::kLayoutRight, 2.0f, 0.5f, 0.13f, -0.05f, 100.0f, 670.0f},
    {"center", blazonet::kLayoutCenter, 2.0f, 0.5f, 0.13f, 0.0f, 100.0f, 350.0f},
    {"unknown index centres", 9, 2.0f, 0.5f, 0.13f, 0.0f, 100.0f, 350.0f},
    // Short word: fit would be 1080 / 3 = 360 px/em, capped at 1.9 x 100.
    {"fill short", blazonet::kLayoutFillWidth, 2.0f, 0.5f, 0.13f, 0.0f, 190.0f, 215.0f},
    // Fit 1080 / 7.5 = 144 px/em: the stretched ink spans 108 % of the width.
    {"fill medium", blazonet::kLayoutFillWidth, 5.0f, 0.5f, 0.13f, 0.0f, 144.0f, -40.0f},
    // Fit 90 px/em would shrink it: stays at 100 and runs off both edges.
    {"fill long", blazonet::kLayoutFillWidth, 8.0f, 0.5f, 0.13f, 0.0f, 100.0f, -100.0f},
    // Accent 0.6 em above a 0.5 em cap height, baseline 400: (485 - 400) / 0.6 px/em.
    {"fill top guard", blazonet::kLayoutFillWidth, 2.0f, 0.6f, 0.8f, 0.0f, 141.666667f,
     (1000.0f - 2.0f * 141.666667f * 1.5f) * 0.5f},
    // Baseline 450 would need 58 px/em: the guard never goes below the size scale.
    {"fill top guard floor", blazonet::kLayoutFillWidth, 2.0f, 0.6f, 0.9f, 0.0f, 100.0f, 350.0f},
    // Without the accent the guard is off even so high up.
    {"fill no accent", blazonet::kLayoutFillWidth, 2.0f, 0.51f, 0.9f, 0.0f, 190.0f, 215.0f},
};

TEST(WordPlacement, LayoutsPlaceTheInkBox) {
    for (const LayoutCase& c : kLayoutCases) {
        WordStyle style = styleWith(c.layout, blazonet::kMotionStatic);
        style.size = 0.1f;
        style.width = 1.5f;
        style.y = c.wordY;
        style.x = c.wordX;
        const InkBox ink{0.25f, -0.01f, 0.25f + c.inkEm, c.maxY};
        const WordPlacement p = blazonet::placeWord(ink, 0.5f, 1000.0f, 500.0f, style, 0, 1.0f);
        EXPECT_NEAR(p.scale, c.scale, 1e-3f) << c.name;
        EXPECT_NEAR(p.inkWidth, c.inkEm * c.scale * 1.5f, 1e-2f) << c.name;
        EXPECT_NEAR(p.inkLeft, c.inkLeft, 1e-2f) << c.name;
        EXPECT_NEAR(p.baseline, c.wordY * 500.0f, 1e-3f) << c.name;
        EXPECT_NEAR(p.pivotX, p.inkLeft + p.inkWidth * 0.5f, 1e-3f) << c.name;
        EXPECT_NEAR(p.pivotY, 0.25f * c.scale + p.baseline, 1e-3f) << c.name;
    }
}

TEST(WordPlacement, AutoVaryCyclesEverySixStepsNegativeOnesToo) {
    const struct {
        int32_t step;
        int layout;
    } cases[] = {{0, blazonet::kLayoutLeft},       {1, blazonet::kLayoutCenter},
                 {2, blazonet::kLayoutLeft},       {3, blazonet::kLayoutFillWidth},
                 {4, blazonet::kLayoutRight},      {5, blazonet::kLayoutFillWidth},
                 {6, blazonet::kLayoutLeft},       {-1, blazonet::kLayoutFillWidth},
                 {-2, blazonet::kLayoutRight},     {-6, blazonet::kLayoutLeft},
                 {-7, blazonet::kLayoutFillWidth}, {INT32_MIN, blazonet::kLayoutRight}};
    for (const auto& c : cases) {
        EXPECT_EQ(blazonet::resolveLayout(blazonet::kLayoutAutoVary, c.step), c.layout) << c.step;
    }
    EXPECT_EQ(blazonet::resolveLayout(blazonet::kLayoutRight, 1), blazonet::kLayoutRight);
}

TEST(WordPlacement, WordIndexWrapsNegativeSteps) {
    EXPECT_EQ(blazonet::wrapIndex(5, 3), 2);
    EXPECT_EQ(blazonet::wrapIndex(-1, 3), 2);
    EXPECT_EQ(blazonet::wrapIndex(-3, 3), 0);
    EXPECT_EQ(blazonet::wrapIndex(-4, 3), 2);
    EXPECT_EQ(blazonet::wrapIndex(INT32_MIN, 1), 0);
    EXPECT_EQ(blazonet::wrapIndex(INT32_MIN, 256), 0);
    EXPECT_EQ(blazonet::wrapIndex(INT32_MAX, 256), 255);
}

TEST(WordPlacement, EntranceEasesOutOverAStepsFirstMoment) {
    EXPECT_EQ(blazonet::entranceProgress(0.0f), 0.0f);
    EXPECT_EQ(blazonet::entranceProgress(-0.5f), 0.0f);
    EXPECT_EQ(blazonet::entranceProgress(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_NEAR(blazonet::entranceProgress(0.08f), 0.875f, 1e-6f);
    EXPECT_NEAR(blazonet::entranceProgress(0.04f), 1.0f - 0.75f * 0.75f * 0.75f, 1e-6f);
    EXPECT_EQ(blazonet::entranceProgress(0.16f), 1.0f);
    EXPECT_EQ(blazonet::entranceProgress(30.0f), 1.0f);
}

TEST(WordPlacement, DirectionFollowsTheLowestBit) {
    EXPECT_EQ(blazonet::stepDirection(0), -1);
    EXPECT_EQ(blazonet::stepDirection(3), 1);
    EXPECT_EQ(blazonet::stepDirection(-1), 1);
    EXPECT_EQ(blazonet::stepDirection(-2), -1);
    EXPECT_EQ(blazonet::stepDirection(INT32_MIN), -1);
}

WordPlacement placeMoving(int motion, int32_t step, float stepTime) {
    const InkBox ink{0.0f, 0.0f, 1.0f, 0.5f};
    return blazonet::placeWord(ink, 0.5f, 1000.0f, 500.0f,
                               styleWith(blazonet::kLayoutCenter, motion), step, stepTime);
}

TEST(WordPlacement, PopShrinksToRestAboutTheInkMiddle) {
    EXPECT_NEAR(placeMoving(blazonet::kMotionPop, 0, 0.0f).zoom, 1.25f, 1e-6f);
    EXPECT_NEAR(placeMoving(blazonet::kMotionPop, 0, 0.08f).zoom, 1.03125f, 1e-6f);
    EXPECT_EQ(placeMoving(blazonet::kMotionPop, 0, 0.2f).zoom, 1.0f);

    // A glyph box at the pivot stays there; one 10 px right of it moves to 12.5 px.
    const WordPlacement p = placeMoving(blazonet::kMotionPop, 0, 0.0f);
    const float emAtPivot = (p.pivotX - p.inkLeft) / (p.scale * p.stretch) + p.inkMinX;
    const float tenPx = 10.0f / (p.scale * p.stretch);
    const fx::GlyphQuad quad{emAtPivot, 0.0f, emAtPivot + tenPx, 0.25f, 0, 0, 1, 1, 0, 65};
    const auto c = blazonet::copyCorners(quad, p, 0.0f);
    EXPECT_NEAR(c[0].x, p.pivotX, 1e-3f);
    EXPECT_NEAR(c[1].x, p.pivotX + 12.5f, 1e-3f);
    // y = 0.25 em is exactly the pivot height (half the 0.5 em cap height); the baseline
    // lies 0.25 * s below it and moves down to 1.25 times that.
    EXPECT_NEAR(c[2].y, p.pivotY, 1e-3f);
    EXPECT_NEAR(c[0].y, p.pivotY - 1.25f * 0.25f * p.scale, 1e-3f);
}

TEST(WordPlacement, SlideOnAnEvenStepStartsLeftWithFiveGhosts) {
    const WordPlacement p = placeMoving(blazonet::kMotionSlide, 4, 0.0f);
    EXPECT_NEAR(p.shift, -450.0f, 1e-3f);
    const blazonet::WordCopies copies = blazonet::wordCopies(p, 1000.0f);
    ASSERT_EQ(copies.count, 6);
    // Distance of each copy left of the resting place, as fractions of the width.
    const float behind[6] = {0.275f, 0.31f, 0.345f, 0.38f, 0.415f, 0.45f};
    const float opacity[6] = {0.16f, 0.21f, 0.26f, 0.31f, 0.36f, 1.0f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(-(p.shift + copies.items[i].offset), behind[i] * 1000.0f, 1e-2f) << i;
        EXPECT_NEAR(copies.items[i].opacity, opacity[i], 1e-6f) << i;
    }
    EXPECT_EQ(copies.items[5].offset, 0.0f); // the word itself comes last, over its ghosts
}

TEST(WordPlacement, SlideOnAnOddStepComesFromTheRightAndGhostsFade) {
    const WordPlacement p = placeMoving(blazonet::kMotionSlide, 3, 0.08f);
    EXPECT_NEAR(p.shift, 0.125f * 450.0f, 1e-3f);
    const blazonet::WordCopies copies = blazonet::wordCopies(p, 1000.0f);
    ASSERT_EQ(copies.count, 6);
    EXPECT_NEAR(copies.items[0].offset, -5.0f * 0.125f * 35.0f, 1e-3f);
    EXPECT_NEAR(copies.items[4].offset, -1.0f * 0.125f * 35.0f, 1e-3f);

    EXPECT_EQ(blazonet::wordCopies(placeMoving(blazonet::kMotionSlide, 3, 0.15f), 1000.0f).count,
              1);
    EXPECT_EQ(blazonet::wordCopies(placeMoving(blazonet::kMotionPop, 3, 0.0f), 1000.0f).count, 1);
}

// The reveal edge starts half a pixel left of the ink, where its anti-aliased fringe
// begins, and ends half a pixel right of it.
TEST(WordPlacement, WipeRevealsFromTheInkLeftEdgeToItsRight) {
    const WordPlacement start = placeMoving(blazonet::kMotionWipe, 2, 0.0f);
    EXPECT_NEAR(start.wipe, (start.inkLeft - 0.5f) / 1000.0f, 1e-6f);
    const WordPlacement half = placeMoving(blazonet::kMotionWipe, 2, 0.08f);
    EXPECT_NEAR(half.wipe, (half.inkLeft - 0.5f + 0.875f * (half.inkWidth + 1.0f)) / 1000.0f,
                1e-6f);
    const WordPlacement done = placeMoving(blazonet::kMotionWipe, 2, 0.5f);
    EXPECT_NEAR(done.wipe, (done.inkLeft + done.inkWidth + 0.5f) / 1000.0f, 1e-6f);
    EXPECT_EQ(placeMoving(blazonet::kMotionStatic, 2, 0.0f).wipe, blazonet::kNoWipe);
}

TEST(WordPlacement, StaticAndUnknownMotionsStandStill) {
    for (int motion : {int(blazonet::kMotionStatic), 7, -1}) {
        const WordPlacement p = placeMoving(motion, 1, 0.0f);
        EXPECT_EQ(p.shift, 0.0f);
        EXPECT_EQ(p.zoom, 1.0f);
        EXPECT_EQ(p.wipe, blazonet::kNoWipe);
    }
}

// Expected motions worked out independently from the hash's definition (IEEE single
// rounding after every single-precision step). Steps -47 to -43 differ when the two
// products run in double precision, step 174 when the last product does.
TEST(WordPlacement, RandomMotionHashKeepsItsPrecisionRule) {
    const struct {
        int32_t step;
        int motion;
    } cases[] = {{0, 0},   {1, 0},   {4, 2},   {5, 1},   {7, 2},  {-1, 2},
                 {-43, 2}, {-45, 0}, {-46, 1}, {-47, 1}, {174, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(blazonet::randomMotion(c.step), c.motion) << c.step;
        EXPECT_EQ(blazonet::resolveMotion(blazonet::kMotionRandom, c.step), c.motion) << c.step;
    }
    int seen[3] = {0, 0, 0};
    for (int32_t step = -500; step <= 500; ++step) {
        const int m = blazonet::randomMotion(step);
        ASSERT_TRUE(m >= 0 && m <= 2) << step;
        ++seen[m];
    }
    EXPECT_GT(seen[0], 200);
    EXPECT_GT(seen[1], 200);
    EXPECT_GT(seen[2], 200);
    // Random on step 0 is a slide; the choice does not change while the step lasts.
    EXPECT_NEAR(placeMoving(blazonet::kMotionRandom, 0, 0.0f).shift, -450.0f, 1e-3f);
    EXPECT_EQ(placeMoving(blazonet::kMotionRandom, 5, 0.0f).motion,
              placeMoving(blazonet::kMotionRandom, 5, 0.1f).motion);
}

TEST(WordPlacement, GlyphBoxesStretchFromTheInkLeftEdge) {
    WordStyle style = styleWith(blazonet::kLayoutLeft, blazonet::kMotionStatic);
    style.size = 0.1f;
    style.width = 2.0f;
    style.y = 0.2f;
    const InkBox ink{-0.1f, 0.0f, 1.9f, 0.5f};
    const WordPlacement p = blazonet::placeWord(ink, 0.5f, 1000.0f, 500.0f, style, 0, 1.0f);
    // 100 px/em, stretched 200 px/em across; ink starts at x = -20, baseline at 100.
    const fx::GlyphQuad quad{-0.2f, -0.1f, 0.4f, 0.6f, 0, 0, 1, 1, 0, 65};
    const auto c = blazonet::copyCorners(quad, p, 7.0f);
    EXPECT_NEAR(c[0].x, -0.1f * 200.0f - 20.0f + 7.0f, 1e-3f);
    EXPECT_NEAR(c[1].x, 0.5f * 200.0f - 20.0f + 7.0f, 1e-3f);
    EXPECT_NEAR(c[0].y, -10.0f + 100.0f, 1e-3f);
    EXPECT_NEAR(c[2].y, 60.0f + 100.0f, 1e-3f);
    EXPECT_EQ(c[3].x, c[0].x);
    EXPECT_EQ(c[3].y, c[2].y);
    EXPECT_EQ(c[1].y, c[0].y);
    EXPECT_EQ(c[2].x, c[1].x);
}

} // namespace
