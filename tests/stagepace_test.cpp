// How much net work the stage key does a frame (effect/person/StagePace): a table of frame
// budgets and measured costs against runs per frame and how soon a newcomer is keyed, the
// latter played out frame by frame on a stand-in clock rather than taken from the formula.
#include "effect/person/StagePace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using blazonet::person::kFinderRunFrames;
using blazonet::person::newcomerDelay;
using blazonet::person::NewcomerDelay;
using blazonet::person::StageCosts;
using blazonet::person::stagePace;
using blazonet::person::StagePace;

constexpr double kFinderRun = 971e6; // the finder's multiply-adds a run
constexpr double kSlice = 59e6;      // one square-net run's worth
constexpr int kReadback = 2;         // frames until a run's boxes land

/// Frames from a newcomer's arrival to their first crop, played out: the finder starts a run
/// on the frame after the last one ended, takes that frame's picture, gets `perFrame` work a
/// frame; arrivals on every frame of a long stretch.
NewcomerDelay played(double perFrame) {
    constexpr int kFrames = 2000;
    std::vector<int> seenFrom(kFrames, -1); // frame at which a picture from frame f is answered
    double done = 0;
    int start = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        done += perFrame;
        if (done + 1e-6 < kFinderRun) continue;
        for (int f = start; f >= 0 && seenFrom[f] < 0; --f)
            seenFrom[f] = frame + kReadback + 1;
        done = 0;
        start = frame + 1;
    }
    double sum = 0, worst = 0;
    int count = 0;
    for (int arrival = 1; arrival < kFrames / 2; ++arrival) {
        int answered = -1;
        for (int f = arrival; f < kFrames && answered < 0; ++f)
            answered = seenFrom[f]; // the first run whose picture shows them
        const double wait = answered - arrival;
        sum += wait;
        worst = std::max(worst, wait);
        ++count;
    }
    return {sum / count, worst};
}

struct PaceCase {
    const char* name;
    double framePeriodMs;
    StageCosts costs;
    int followed;
    int netRuns;
    bool headroom;
    bool finderEveryFrame;
};

// Costs as measured: llvmpipe on two shared cores (a square-net run 70 ms, the finder 1.1 s),
// an integrated GPU (4 ms, 20 ms per 10⁹) and a discrete one (0.3 ms, 0.8 ms per 10⁹).
const PaceCase kCases[] = {
    {"not measured yet", 33.3, {0, 0}, 3, 1, false, false},
    {"llvmpipe at 30 fps", 33.3, {70, 1130}, 3, 1, false, false},
    {"llvmpipe at 60 fps", 16.7, {70, 1130}, 0, 1, false, false},
    {"integrated, nobody yet", 33.3, {4, 20}, 0, 1, true, false},
    {"integrated, three people", 33.3, {4, 20}, 3, 3, true, false},
    {"integrated at 60 fps", 16.7, {4, 20}, 3, 1, true, false},
    {"discrete, three people", 33.3, {0.3, 0.8}, 3, 4, true, true},
    {"discrete, six people at 60 fps", 16.7, {0.3, 0.8}, 6, 7, true, true},
    {"no frame period", 0.0, {0.3, 0.8}, 3, 1, false, false},
};

TEST(StagePace, BudgetsGiveRunsPerFrameAndANewcomerWithinHalfASecond) {
    for (const PaceCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const StagePace pace = stagePace(c.costs, c.framePeriodMs, c.followed, kFinderRun);
        EXPECT_EQ(pace.netRuns, c.netRuns);
        EXPECT_EQ(pace.headroom, c.headroom);
        EXPECT_EQ(pace.finderWork >= kFinderRun, c.finderEveryFrame) << pace.finderWork;
        // What the frame spends stays inside the key's share of it (the old pace aside).
        const double spent =
            pace.netRuns * c.costs.netRunMs + pace.finderWork / 1e9 * c.costs.finderMsPerGiga;
        if (pace.headroom) {
            EXPECT_LE(spent, 0.5 * c.framePeriodMs + 1e-9);
            // The newcomer, played out: within half a second at 30 fps, and the formula agrees.
            const NewcomerDelay seen = played(pace.finderWork);
            const NewcomerDelay said = newcomerDelay(pace, kFinderRun, kSlice, 0.0, kReadback);
            EXPECT_LE(seen.meanFrames, 15.0);
            EXPECT_LE(seen.worstFrames, 16.0);
            EXPECT_NEAR(seen.meanFrames, said.meanFrames, 1.0);
            EXPECT_NEAR(seen.worstFrames, said.worstFrames, 1.0);
        } else {
            EXPECT_EQ(pace.finderWork, 0.0);
        }
    }
}

TEST(StagePace, AtTheOldPaceTheNewcomerWaitsForTheTrackersFindRuns) {
    // Three people on llvmpipe: 2 frames in 5 run the finder, one square-net run's worth each.
    const StagePace pace = stagePace({70, 1130}, 33.3, 3, kFinderRun);
    const NewcomerDelay said = newcomerDelay(pace, kFinderRun, kSlice, 0.4, kReadback);
    const NewcomerDelay seen = played(0.4 * kSlice);
    EXPECT_NEAR(seen.meanFrames, said.meanFrames, 1.5);
    EXPECT_GT(said.meanFrames, 15.0); // no budget for the goal here: told as it is
}

TEST(StagePace, MoreBudgetNeverMeansLessWork) {
    const StageCosts costs{4, 20};
    StagePace before = stagePace(costs, 5.0, 3, kFinderRun);
    for (double period = 5.0; period <= 200.0; period += 0.5) {
        const StagePace now = stagePace(costs, period, 3, kFinderRun);
        EXPECT_GE(now.netRuns, before.netRuns) << period;
        if (now.netRuns == before.netRuns) {
            EXPECT_GE(now.finderWork, before.finderWork) << period;
        }
        EXPECT_LE(now.finderWork, kFinderRun);
        before = now;
    }
}

} // namespace
