// The step arithmetic the plug-in and the render tool share: the tool predicts the frames on
// which the plug-in starts a word step with these same functions.
#include "effect/Sequencer.h"
#include "fx/clock/StepClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

namespace {

TEST(StepClock, StepOfABeatPosition) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double beats;
        int changeEvery;
        double nextCount;
        int beatsPerBar;
        double bars;
        int32_t step;
    } cases[] = {
        {0.0, fx::kEveryBeat, 0, 4, 0, 0},
        {6.999, fx::kEveryBeat, 0, 4, 0, 6},
        {7.0, fx::kEveryTwoBeats, 0, 4, 0, 3},
        {7.999, fx::kEveryBar, 0, 4, 0, 1},
        {8.0, fx::kEveryBar, 0, 4, 0, 2},
        {15.9, fx::kEveryTwoBars, 0, 4, 0, 1},
        {16.0, fx::kEveryTwoBars, 0, 4, 0, 2},
        {5.0, fx::kEveryBeat, 3, 4, 0, 8},                // "Next" adds whole steps
        {-0.5, fx::kEveryBeat, 0, 4, 0, -1},              // before the first beat
        {9.0, 99, 0, 4, 0, 9},                            // an unknown index steps every beat
        {9.0, fx::kEveryBar, 0, 3, 2.5, 2},               // bars of three: by the bar position
        {9.0, fx::kEveryTwoBars, 0, 3, 2.5, 1},           // two of them
        {9.0, fx::kEveryTwoBeats, 0, 3, 2.5, 4},          // beats still count beats
        {4294967296.0 + 5.0, fx::kEveryBeat, 0, 4, 0, 5}, // wraps like an int32 counter
        {2147483648.0, fx::kEveryBeat, 0, 4, 0, std::numeric_limits<int32_t>::min()},
        {nan, fx::kEveryBeat, 0, 4, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fx::stepAt(c.beats, c.changeEvery, c.nextCount, c.beatsPerBar, c.bars), c.step)
            << c.beats << " beats, option " << c.changeEvery << ", " << c.beatsPerBar
            << " beats a bar";
}

// The effect names the options and the clock counts their beats: "2 Bars" must be 8 beats.
TEST(StepClock, OptionNamesSayTheBeatsOfTheirSteps) {
    for (const auto& row : blazonet::kChangeEveryOptions) {
        const std::string name = row.name;
        const int count = std::atoi(name.c_str());
        const int beats = name.find("Bar") != std::string::npos ? count * 4 : count;
        EXPECT_EQ(fx::beatsPerStep(row.value), beats) << name;
    }
}

} // namespace
