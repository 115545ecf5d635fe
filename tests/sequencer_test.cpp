/*
 * Drives blazonet::Sequencer frame by frame through SequencerInput and checks both the returned
 * SequencerFrame and the counters the sequencer keeps. The beat position and the change-every
 * option pick the step index. stepTime adds deltaTime until the step changes, and a Next trigger
 * moves one step further on top of the beat. The step then drives the look, whether a word shows
 * and whether words sit in front. stepWordHash and fractUnit are also called directly, and the
 * hash is compared with ruleHash. Huge, NaN and infinite beat positions and out-of-range options
 * are checked for defined results.
 */
#include "effect/Sequencer.h"
#include "fx/ParameterRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace blazonet {
namespace {

// One Sequencer lives for the whole test, so stepIndex, stepTime and nextCount carry over between
// frames and can be checked.
class SequencerTest : public ::testing::Test {
  protected:
    Sequencer sequencer;
    SequencerInput input;

    // Sets only beats and the Next flag, leaving the other input fields as the test set them, then
    // advances one frame.
    SequencerFrame frameAt(double beats, bool next = false) {
        input.beats = beats;
        input.nextFired = next;
        return sequencer.advance(input);
    }

    // Every frame that stays on the same step adds 0.02 to stepTime.
    void SetUp() override { input.deltaTime = 0.02f; }
};

// One row: the option value, a beat position and the step index a fresh Sequencer should give
// there.
struct StepCase {
    int changeEvery;
    double beats;
    int32_t step;
};

TEST_F(SequencerTest, StepsChangeExactlyOnStepLines) {
    // By these rows, option 0 steps every beat, 1 every two beats, 2 every four and 3 every eight;
    // for example, option 3 at beat 39 gives floor(39 / 8) = 4.
    const std::vector<StepCase> cases = {
        {0, 0.0, 0},  {0, 0.999, 0}, {0, 1.0, 1}, {1, 3.99, 1},
        {1, 4.0, 2},  {2, 7.99, 1},  {2, 8.0, 2}, {3, 15.99, 1},
        {3, 16.0, 2}, {3, 39.0, 4},  {4, 5.5, 5}, {-1, 5.5, 5}, // unknown options step every beat
    };
    for (const StepCase& c : cases) {
        Sequencer fresh;
        input.changeEvery = ChangeEvery(c.changeEvery);
        input.beats = c.beats;
        fresh.advance(input);
        EXPECT_EQ(fresh.stepIndex, c.step) << "option " << c.changeEvery << " at " << c.beats;
        // The first frame of a fresh sequencer starts stepTime at zero.
        EXPECT_EQ(fresh.stepTime, 0.0f);
    }
}

// Beats 2.0, 2.3 and 2.6 all lie on step 2, so stepTime grows on the second and third frames: 2 *
// 0.02 = 0.04.
TEST_F(SequencerTest, StepTimeRestartsOnEveryStepChange) {
    frameAt(2.0);
    frameAt(2.3);
    frameAt(2.6);
    EXPECT_EQ(sequencer.stepIndex, 2);
    EXPECT_FLOAT_EQ(sequencer.stepTime, 0.04f);
    frameAt(3.0);
    EXPECT_EQ(sequencer.stepIndex, 3);
    EXPECT_EQ(sequencer.stepTime, 0.0f);
}

// Switching to kEveryTwoBars at beat 37.7 recomputes the step as floor(37.7 / 8) = 4. That counts
// as a step change, so stepTime resets, and the look follows the new step: cycle position 4 is
// kBlackSilhouette.
TEST_F(SequencerTest, ChangeEverySwitchMidSongRecomputesTheStep) {
    frameAt(37.5);
    const SequencerFrame before = frameAt(37.6);
    EXPECT_EQ(sequencer.stepIndex, 37);
    EXPECT_EQ(before.lookIndex, kWhitePoster); // 37 mod 16 = 5
    EXPECT_GT(sequencer.stepTime, 0.0f);

    input.changeEvery = kEveryTwoBars;
    const SequencerFrame after = frameAt(37.7);
    EXPECT_EQ(sequencer.stepIndex, 4);
    EXPECT_EQ(sequencer.stepTime, 0.0f);
    EXPECT_EQ(after.lookIndex, kBlackSilhouette);
}

// With beats frozen at 10.25, the first frame sets step 10 and the next four add 4 * 0.02. Each
// Next frame adds one step, and nextCount counts those frames.
TEST_F(SequencerTest, StoppedTransportHoldsTheStepAndNextStillAdvances) {
    for (int i = 0; i < 5; ++i)
        frameAt(10.25);
    EXPECT_EQ(sequencer.stepIndex, 10);
    EXPECT_FLOAT_EQ(sequencer.stepTime, 4 * 0.02f);

    frameAt(10.25, true);
    EXPECT_EQ(sequencer.stepIndex, 11);
    EXPECT_EQ(sequencer.stepTime, 0.0f);
    frameAt(10.25);
    frameAt(10.25);
    EXPECT_EQ(sequencer.stepIndex, 11);
    frameAt(10.25, true);
    EXPECT_EQ(sequencer.stepIndex, 12);
    EXPECT_EQ(sequencer.nextCount, 2.0);
}

TEST_F(SequencerTest, NextMovesOneStepAndKeepsBarLines) {
    input.changeEvery = kEveryBar;
    frameAt(5.0);
    EXPECT_EQ(sequencer.stepIndex, 1);
    frameAt(5.1, true); // however many triggers the host sent, the frame sees one
    EXPECT_EQ(sequencer.stepIndex, 2);
    frameAt(7.99);
    EXPECT_EQ(sequencer.stepIndex, 2);
    frameAt(8.0);
    EXPECT_EQ(sequencer.stepIndex, 3);
    frameAt(11.99);
    EXPECT_EQ(sequencer.stepIndex, 3);
    frameAt(12.0);
    EXPECT_EQ(sequencer.stepIndex, 4);
}

// Next comes through ParameterRegistry as an event. Two rising edges set before one frame are
// consumed as a single true, and the following consumeEvent returns false.
TEST_F(SequencerTest, TwoNextTriggersBetweenFramesAdvanceOneStep) {
    fx::ParameterRegistry params;
    const int32_t next = params.add({fx::ParameterKind::Event, "Next", 0.0f, 1.0f, {}}, 0.0f, "");
    params.finish();
    frameAt(6.5, params.consumeEvent(next));
    EXPECT_EQ(sequencer.stepIndex, 6);

    for (float x : {1.0f, 0.0f, 1.0f, 0.0f})
        params.setFloat(static_cast<uint32_t>(next), x);
    frameAt(6.5, params.consumeEvent(next));
    EXPECT_EQ(sequencer.stepIndex, 7);
    frameAt(6.5, params.consumeEvent(next));
    EXPECT_EQ(sequencer.stepIndex, 7);
}

// Beats run from -999.5 to 1000.5, one step each, so negative steps are covered too. At wordGaps
// 0.5, between 800 and 1200 of the 2001 steps must show a word.
TEST_F(SequencerTest, WordGapsZeroShowsEveryStepAndOneShowsNone) {
    int shownAtHalf = 0;
    const int steps = 2001;
    for (int i = 0; i < steps; ++i) {
        const double beats = i - 1000 + 0.5;
        input.wordGaps = 0.0f;
        EXPECT_TRUE(frameAt(beats).stepHasWord) << "step " << sequencer.stepIndex;
        input.wordGaps = 1.0f;
        EXPECT_FALSE(frameAt(beats).stepHasWord) << "step " << sequencer.stepIndex;
        input.wordGaps = 0.5f;
        shownAtHalf += frameAt(beats).stepHasWord ? 1 : 0;
    }
    // The gap test is pseudo-random per step, not a constant answer.
    EXPECT_GT(shownAtHalf, steps * 2 / 5);
    EXPECT_LT(shownAtHalf, steps * 3 / 5);
}

// The hash as the rule states it: step to single precision, the arithmetic on the double
// constants and the sine in double, then product and fract in single precision.
float ruleHash(int32_t step) {
    const float s = static_cast<float>(step);
    // Here s is promoted to double, so the only single-precision rounding before the double
    // arithmetic is the step's conversion. Steps above 2^24, such as 16777217, lose their low bit
    // there.
    const double x = (s * 0.613 + 4.1) * 12.9898;
    const float sine = static_cast<float>(std::sin(x));
    const float product = sine * 43758.5453f;
    // std::floor on a float stays in single precision, so the fract is taken in float.
    return product - std::floor(product);
}

// Each step is sampled at step + 0.5 so the sequencer lands on exactly that index. The int32
// extremes check the conversion at both ends.
TEST_F(SequencerTest, WordGapDecisionFollowsTheSinglePrecisionHash) {
    const std::vector<int32_t> steps = {
        0,    1,     2,       3,        -1,        -17,        255,
        4097, 65537, 1000003, 16777217, 123456789, 2147483647, -2147483647 - 1};
    for (int32_t step : steps) {
        const float h = ruleHash(step);
        ASSERT_GE(h, 0.0f);
        ASSERT_LT(h, 1.0f);
        EXPECT_EQ(stepWordHash(step), h) << "step " << step;

        // Through the sequencer, the threshold sits exactly on the hash: not greater shows.
        const double beats = static_cast<double>(step) + 0.5;
        input.wordGaps = h;
        EXPECT_TRUE(frameAt(beats).stepHasWord) << "step " << step;
        ASSERT_EQ(sequencer.stepIndex, step);
        // nextafter toward 2 gives the smallest float above h, so the two outcomes sit on adjacent
        // values with no gap between them.
        input.wordGaps = std::nextafter(h, 2.0f);
        EXPECT_FALSE(frameAt(beats).stepHasWord) << "step " << step;
    }
}

// Negative inputs wrap upward, -0.25 to 0.75, and a tiny negative must still land strictly below
// one.
TEST(FractUnit, StaysBelowOne) {
    EXPECT_EQ(fractUnit(2.25f), 0.25f);
    EXPECT_EQ(fractUnit(-0.25f), 0.75f);
    EXPECT_LT(fractUnit(-1e-9f), 1.0f); // -1e-9 + 1 rounds to 1 in single precision
    EXPECT_GT(fractUnit(-1e-9f), 0.999f);
}

// By the table, layers 0 and 3 never put words in front, layer 1 always does, and layer 2 does on
// odd steps only, with -1 counted as odd.
TEST_F(SequencerTest, WordLayerPerStep) {
    struct LayerCase {
        int layer;
        std::vector<bool> inFront; // for steps -2..5
    };
    const std::vector<LayerCase> cases = {
        {0, {false, false, false, false, false, false, false, false}},
        {1, {true, true, true, true, true, true, true, true}},
        {2, {false, true, false, true, false, true, false, true}},
        {3, {false, false, false, false, false, false, false, false}},
    };
    for (const LayerCase& c : cases) {
        input.wordLayer = WordLayer(c.layer);
        for (int32_t step = -2; step <= 5; ++step) {
            const bool expected = c.inFront[static_cast<std::size_t>(step + 2)];
            EXPECT_EQ(frameAt(step + 0.5).wordsInFront, expected)
                << "layer " << c.layer << " step " << step;
        }
    }
}

// With the default every-beat steps, the sixteen looks repeat every 16 beats. ((beat % 16) + 16) %
// 16 maps negative beats onto the cycle, for example beat -1 to index 15, kNegative.
TEST_F(SequencerTest, AutoCutCyclesSixteenLooks) {
    const std::vector<int> cycle = {kAccentRim,       kWhitePoster,      kWhitePoster, kTriTone,
                                    kBlackSilhouette, kWhitePoster,      kNatural,     kNatural,
                                    kWhitePoster,     kAccentOffset,     kAccentRim,   kWhitePoster,
                                    kTriTone,         kAccentSilhouette, kWhitePoster, kNegative};
    input.look = kAutoCut;
    for (int beat = -32; beat < 48; ++beat) { // "1 Beat": the cycle spans four bars
        const int expected = cycle[static_cast<std::size_t>(((beat % 16) + 16) % 16)];
        EXPECT_EQ(frameAt(beat + 0.25).lookIndex, expected) << "beat " << beat;
    }
    // Beats 16.0 and 0.0 are steps 16 and 0, exactly one cycle apart.
    EXPECT_EQ(frameAt(16.0).lookIndex, frameAt(0.0).lookIndex);
}

TEST_F(SequencerTest, ChosenLookIgnoresTheStep) {
    // Options past the list hold the last look, whatever the table's length.
    const int last = kLookCount - 1;
    // Fixed options map to one look at any step, and the negative option -3 gives kNatural, as
    // option 1 does.
    const std::vector<std::pair<int, int>> cases = {{1, kNatural},          {2, kWhitePoster},
                                                    {5, kAccentRim},        {8, kTriTone},
                                                    {kLookCount + 4, last}, {-3, kNatural}};
    for (const auto& [look, expected] : cases) {
        input.look = LookOption(look);
        for (double beats : {0.5, 3.5, 16.5}) {
            EXPECT_EQ(frameAt(beats).lookIndex, expected) << "look " << look;
        }
    }
}

TEST_F(SequencerTest, BeatPhaseAndFlash) {
    // The rows match exp(-6 * beatPhase): 1 at phase 0 and exp(-1.5) at 0.25.
    SequencerFrame onBeat = frameAt(12.0);
    EXPECT_EQ(onBeat.beatPhase, 0.0f);
    EXPECT_EQ(onBeat.flashEnvelope, 1.0f);

    SequencerFrame quarter = frameAt(12.25);
    EXPECT_EQ(quarter.beatPhase, 0.25f);
    EXPECT_FLOAT_EQ(quarter.flashEnvelope, std::exp(-1.5f));

    // Just before a beat the phase must not round up to a whole beat and flash early.
    SequencerFrame late = frameAt(3.99999999);
    EXPECT_LT(late.beatPhase, 1.0f);
    EXPECT_GT(late.beatPhase, 0.999f);
    EXPECT_LT(late.flashEnvelope, 0.01f);
}

// The step index wraps like an int32: 2^31 + 0.5 gives INT32_MIN. NaN and infinity both give step
// 0, and NaN also gives phase 0 with a full flash.
TEST_F(SequencerTest, HugeOrBrokenBeatPositionsStayDefined) {
    frameAt(2147483647.5);
    EXPECT_EQ(sequencer.stepIndex, 2147483647);
    frameAt(2147483648.5); // one step later the count wraps like an int32 counter
    EXPECT_EQ(sequencer.stepIndex, -2147483647 - 1);
    frameAt(1e12);
    EXPECT_EQ(sequencer.stepIndex, -727379968); // 1e12 mod 2^32, as a signed 32-bit value

    const SequencerFrame broken = frameAt(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(sequencer.stepIndex, 0);
    EXPECT_EQ(broken.beatPhase, 0.0f);
    EXPECT_EQ(broken.flashEnvelope, 1.0f);
    frameAt(std::numeric_limits<double>::infinity());
    EXPECT_EQ(sequencer.stepIndex, 0);
}

} // namespace
} // namespace blazonet
