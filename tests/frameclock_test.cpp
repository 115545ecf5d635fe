// The frame clock and beat position as plain functions.
#include "fx/clock/FrameClock.h"

#include "fx/clock/StepClock.h"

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

TEST(BeatTracking, BarLengthIsTheTempoTimesTheTimeOfABar) {
    struct Case {
        double bpm, seconds, bars;
        int beatsPerBar;
    } cases[] = {
        {120, 2.0, 1.0, 4}, // a 4/4 bar
        {120, 1.5, 1.0, 3}, // a 3/4 bar
        {153, 3 * 60.0 / 153, 1.0, 3},
        {120, 0.25, 0.125, 4},    // an eighth of a bar is enough
        {120, 2.0 * 1.1, 1.0, 4}, // a host running 10 % slow still reads as four
        {120, 3.0, 1.0, 0},       // six beats: no bar length this clock follows
        {120, 1.0, 1.0, 0},       // two beats
        {120, 1.0, 0.0, 0},       // the phase has not moved
        {120, 0.0, 0.5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inferredBeatsPerBar(c.bpm, c.seconds, c.bars), c.beatsPerBar)
            << c.bpm << " bpm, " << c.seconds << " s for " << c.bars << " bars";
}

namespace {

// Drives the clock like a host whose transport runs at `bpm` with bars of `hostBeats` beats,
// one frame every `delta` seconds (with `jitter` added to every other frame's clock reading),
// from bar phase `startPhase`. Counts edges and records the beat position of every frame.
struct HostRun {
    std::vector<BeatSample> frames;
    std::vector<double> hostPhases;
};

HostRun runHost(double bpm, int hostBeats, double delta, int frames, double startPhase,
                double jitter = 0) {
    BeatState b;
    HostRun run;
    double bars = startPhase;
    for (int i = 0; i < frames; ++i) {
        const float phase = float(bars - std::floor(bars));
        acceptBeatInfo(b, float(bpm), phase);
        const double step = delta + (i % 2 ? jitter : -jitter);
        run.frames.push_back(advanceBeats(b, step));
        run.hostPhases.push_back(b.hostBarPhase); // as taken: a phase that rounds to 1 is 0
        bars += bpm / 60.0 * delta / hostBeats;
    }
    return run;
}

} // namespace

TEST(BeatTracking, BarsFollowTheHostsBarLength) {
    struct Case {
        double bpm;
        int hostBeats;
        double startPhase, jitter;
        int beatsPerBar;
    } cases[] = {
        {120, 4, 0.0, 0, 4},
        {153, 3, 0.0, 0, 3},
        {90, 3, 0.0, 0.004, 3}, // a live host's uneven frames
        {174, 4, 0.0, 0.004, 4},
    };
    for (const Case& c : cases) {
        const HostRun run = runHost(c.bpm, c.hostBeats, 1.0 / 60, 60 * 12, c.startPhase, c.jitter);
        int barEdges = 0, hostWraps = 0;
        // The first frame free-runs, the second syncs, and an eighth of a bar later the bar
        // length is known.
        const size_t known = 2 + size_t(std::ceil(60 * 0.126 * c.hostBeats * 60 / c.bpm));
        for (size_t i = 1; i < run.frames.size(); ++i) {
            const BeatSample& s = run.frames[i];
            // Before the bar length is known a beat may move back within the first beat.
            if (i > known) {
                EXPECT_GE(s.beats, run.frames[i - 1].beats) << c.bpm << " frame " << i;
            }
            if (i < known) {
                EXPECT_FALSE(s.beatEdge || s.barEdge) << c.bpm << " frame " << i;
                continue;
            }
            const bool wraps = run.hostPhases[i] < run.hostPhases[i - 1];
            hostWraps += wraps;
            barEdges += s.barEdge;
            // A bar edge exactly where the host's bar starts, and the word step of "1 Bar"
            // changes with it.
            EXPECT_EQ(s.barEdge, wraps) << c.bpm << " frame " << i;
            EXPECT_EQ(fx::stepAt(s.beats, 2, 0, s.beatsPerBar, s.bars) !=
                          fx::stepAt(run.frames[i - 1].beats, 2, 0, s.beatsPerBar,
                                     run.frames[i - 1].bars),
                      wraps)
                << c.bpm << " frame " << i;
            EXPECT_EQ(s.beatsPerBar, c.beatsPerBar) << c.bpm << " frame " << i;
            // Beats run at the tempo: a beat edge exactly where the host's bar reaches a beat.
            const bool hostBeat = wraps || std::floor(run.hostPhases[i] * c.hostBeats) !=
                                               std::floor(run.hostPhases[i - 1] * c.hostBeats);
            EXPECT_EQ(s.beatEdge, hostBeat) << c.bpm << " frame " << i;
            EXPECT_FLOAT_EQ(s.barPhase, run.hostPhases[i]) << c.bpm << " frame " << i;
        }
        EXPECT_GT(hostWraps, 3) << c.bpm;
        EXPECT_EQ(barEdges, hostWraps) << c.bpm;
    }
}

// A 4/4 host gets exactly the beats it got before bars had a length: four times the phase
// plus four times the bars counted.
TEST(BeatTracking, FourFourHostKeepsItsBeatsBitForBit) {
    const HostRun run = runHost(128, 4, 1.0 / 60, 60 * 10, 0.3, 0.003);
    BeatState reference;
    double barCount = 0;
    for (size_t i = 1; i < run.frames.size(); ++i) {
        if (run.hostPhases[i] < run.hostPhases[i - 1]) barCount += 1;
        EXPECT_EQ(run.frames[i].beats, 4.0 * double(run.hostPhases[i]) + 4.0 * barCount) << i;
        EXPECT_EQ(run.frames[i].beatsPerBar, 4);
    }
}

// Joining a 3/4 song late in a bar: four beats a bar until the host's next bar starts, whose
// length the part of a bar seen already shows; then three, with no beat going back.
TEST(BeatTracking, BarLengthFoundFromAWholeBarWhenJoinedMidway) {
    const HostRun run = runHost(120, 3, 1.0 / 60, 60 * 8, 0.6);
    int firstThree = -1;
    for (size_t i = 1; i < run.frames.size(); ++i) {
        EXPECT_GE(run.frames[i].beats, run.frames[i - 1].beats) << i;
        if (firstThree < 0 && run.frames[i].beatsPerBar == 3) firstThree = int(i);
    }
    ASSERT_GT(firstThree, 0);
    // The host's next bar starts after 0.4 bars, 0.6 s: the length is taken there.
    EXPECT_NEAR(firstThree / 60.0, 0.6, 1.5 / 60);
    EXPECT_TRUE(run.frames[size_t(firstThree)].barEdge);
}
