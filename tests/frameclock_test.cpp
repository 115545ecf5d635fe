// The frame clock and beat position as plain functions.
#include "fx/FrameClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace fx;

TEST(FrameClock, DeltaRules) {
    struct Case {
        const char* what;
        double lastClock, now, fixed, delta;
    } cases[] = {
        {"first frame", -1.0, 5.0, -1.0, 1.0 / 60.0},
        {"normal gap", 1.0, 1.016, -1.0, 0.016},
        {"long stall clamps", 1.0, 1.5, -1.0, 0.1},
        {"clock stepping back", 2.0, 1.0, -1.0, 1.0 / 60.0},
        {"fixed delta", 1.0, 9.0, 0.02, 0.02},
        {"fixed delta clamps", -1.0, 9.0, 1.0, 0.1},
        {"zero setting uses the clock", 1.0, 1.05, 0.0, 0.05},
    };
    for (const Case& c : cases) {
        ClockState clock;
        clock.lastClock = c.lastClock;
        EXPECT_NEAR(advanceClock(clock, c.now, c.fixed), c.delta, 1e-12) << c.what;
        EXPECT_EQ(clock.lastClock, c.now) << c.what;
    }
}

TEST(FrameClock, FixedDeltaSettingReadsTheEnvironmentOnce) {
    struct Case {
        const char* text; // null: unset
        double setting;
    } cases[] = {{"0.02", 0.02}, {"1", 1.0}, {"0", 0.0}, {"abc", 0.0}, {nullptr, -1.0}};
    for (const Case& c : cases) {
        if (c.text)
            setenv("DUVOD_FIXED_DT", c.text, 1);
        else
            unsetenv("DUVOD_FIXED_DT");
        resetFixedDeltaSettingForTesting();
        EXPECT_EQ(fixedDeltaSetting(), c.setting) << (c.text ? c.text : "unset");
        setenv("DUVOD_FIXED_DT", "0.05", 1);
        EXPECT_EQ(fixedDeltaSetting(), c.setting) << "cached, not read again";
    }
    unsetenv("DUVOD_FIXED_DT");
    resetFixedDeltaSettingForTesting();
}

TEST(FrameClock, MonotonicSecondsNeverRunsBackwards) {
    double last = monotonicSeconds();
    for (int i = 0; i < 1000; ++i) {
        const double now = monotonicSeconds();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(BeatTracking, AcceptsTempoAndWrapsPhase) {
    struct Case {
        float bpm, phase;
        float expectBpm, expectPhase;
    } cases[] = {
        {120, 1.25f, 120, 0.25f},
        {140, -0.25f, 140, 0.75f},
        {1000, 0.5f, 99, 0.5f}, // bounds are exclusive
        {1, 0.5f, 99, 0.5f},
        {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 99, 0.4f},
        {-60, 16777216.0f, 99, 0.0f}, // a phase of 2^23 or more counts as 0
        {60, -1e-9f, 60, 0.0f},       // rounds to 1.0 in float; stays inside [0, 1)
    };
    for (const Case& c : cases) {
        BeatState b;
        b.hostBpm = 99;
        b.hostBarPhase = 0.4f;
        acceptBeatInfo(b, c.bpm, c.phase);
        EXPECT_EQ(b.hostBpm, c.expectBpm) << c.bpm << " " << c.phase;
        EXPECT_FLOAT_EQ(b.hostBarPhase, c.expectPhase) << c.bpm << " " << c.phase;
        EXPECT_LT(b.hostBarPhase, 1.0f);
    }
}

TEST(BeatTracking, FirstFrameFreeRuns) {
    BeatState b;
    const BeatSample s = advanceBeats(b, 1.0 / 60.0);
    EXPECT_NEAR(s.beats, 1.0 / 30.0, 1e-12);
    EXPECT_FALSE(s.beatEdge);
    EXPECT_FALSE(s.barEdge);
    EXPECT_FALSE(b.beatSynced);
}

TEST(BeatTracking, ConstantHostPhaseKeepsFreeRunningAtHostTempo) {
    BeatState b;
    acceptBeatInfo(b, 90.0f, 0.3f);
    double beats = 0;
    for (int i = 0; i < 100; ++i)
        beats = advanceBeats(b, 0.02).beats;
    EXPECT_FALSE(b.beatSynced);
    EXPECT_NEAR(beats, 90.0 * 2.0 / 60.0, 1e-9);
}

TEST(BeatTracking, SyncsOnMovingPhaseAndCountsWraps) {
    BeatState b;
    acceptBeatInfo(b, 120, 0.6f);
    advanceBeats(b, 0.01);
    acceptBeatInfo(b, 120, 0.2f); // 0.6 is not above 0.7: no wrap
    EXPECT_NEAR(advanceBeats(b, 0.01).beats, 0.8, 1e-6);
    EXPECT_EQ(b.barCount, 0.0);
    EXPECT_TRUE(b.beatSynced);

    // The worked example: two bars counted, 0.9 then 0.25 wraps into bar 3.
    BeatState w;
    w.barCount = 2;
    w.beatSynced = true;
    acceptBeatInfo(w, 120, 0.9f);
    advanceBeats(w, 0.01);
    acceptBeatInfo(w, 120, 0.25f);
    const BeatSample s = advanceBeats(w, 0.01);
    EXPECT_EQ(w.barCount, 3.0);
    EXPECT_DOUBLE_EQ(s.beats, 13.0);
    EXPECT_TRUE(s.beatEdge);
    EXPECT_TRUE(s.barEdge);
    EXPECT_FLOAT_EQ(s.barPhase, 0.25f);

    // A stopped host phase freezes the beat after sync, with no edges.
    acceptBeatInfo(w, 120, 0.5f);
    const double frozen = advanceBeats(w, 0.01).beats;
    for (int i = 0; i < 3; ++i) {
        const BeatSample f = advanceBeats(w, 0.05);
        EXPECT_DOUBLE_EQ(f.beats, frozen);
        EXPECT_DOUBLE_EQ(f.beats, 4.0 * (3.0 + 0.5));
        EXPECT_FALSE(f.beatEdge);
        EXPECT_FALSE(f.barEdge);
    }
}

TEST(BeatTracking, EdgesFollowWholeBeatsAndBars) {
    BeatState b;
    int beatEdges = 0, barEdges = 0;
    for (int i = 0; i < 250; ++i) { // 250 frames at 60 fps, 120 bpm: 8.33 beats, 2 bars
        const BeatSample s = advanceBeats(b, 1.0 / 60.0);
        beatEdges += s.beatEdge;
        barEdges += s.barEdge;
    }
    EXPECT_EQ(beatEdges, 8);
    EXPECT_EQ(barEdges, 2);
}
