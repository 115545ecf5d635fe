// Beat finding for blazonet-render: the plain beat-grid functions on made-up numbers, then
// the whole detector (ffmpeg, aubio, the grid) on drum loops with known beats, on sound
// without a beat, and on a real recording.
#include "host/render/BeatDetector.h"
#include "host/render/BeatSchedule.h"
#include "render_tool.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace rendertest;
using render::BeatTrack;

namespace {

// A grid whose beats speed up: intervals 0.6, 0.5, 0.5, 0.4 s; the second beat starts a bar.
BeatTrack unevenTrack() {
    return BeatTrack{{1.0, 1.6, 2.1, 2.6, 3.0}, 1};
}

// An envelope with a spike of `height` at each time, 5 ms hops.
render::OnsetEnvelopes spikes(const std::vector<std::pair<double, float>>& hits, double seconds) {
    render::OnsetEnvelopes e;
    e.hopSeconds = 0.005;
    e.full.assign(size_t(seconds / e.hopSeconds), 0.0f);
    e.low = e.full;
    e.peakLevel = 0.5;
    for (const auto& h : hits) {
        e.full[size_t(std::lround(h.first / e.hopSeconds))] = h.second;
        e.low[size_t(std::lround(h.first / e.hopSeconds))] = h.second;
    }
    return e;
}

} // namespace

TEST(BeatTrack, PositionFollowsUnevenBeatsAndContinuesPastThem) {
    const BeatTrack track = unevenTrack();
    struct Case {
        double t;
        double bpm;
        float phase;
    } cases[] = {
        // The tempo is taken over the three intervals around t (two at the ends).
        {1.6, 60 * 3 / 1.6, 0.0f},    // the downbeat
        {1.85, 60 * 3 / 1.6, 0.125f}, // halfway through a half-second beat
        {2.6, 60 * 2 / 0.9, 0.5f},    // the third beat of the bar, where the beats speed up
        {2.8, 60 * 2 / 0.9, 0.625f},  // halfway through the 0.4 s beat
        {3.3, 60 * 2 / 0.9, 0.9375f}, // after the last beat: it goes on at 0.4 s a beat
        {0.7, 60 * 2 / 1.1, 0.625f},  // before the first: 0.6 s a beat, half a beat before it
        {3.0, 60 * 2 / 0.9, 0.75f},
    };
    for (const Case& c : cases) {
        const render::BeatPosition p = render::positionAt(track, c.t);
        EXPECT_NEAR(p.bpm, c.bpm, 1e-9) << c.t;
        EXPECT_FLOAT_EQ(p.barPhase, c.phase) << c.t;
    }
    for (double index : {-1.5, 0.0, 1.25, 3.5, 6.0})
        EXPECT_NEAR(render::beatIndexAt(track, render::timeOfBeat(track, index)), index, 1e-12);
}

TEST(BeatTrack, DownbeatCanBeMovedAndTheFirstOneIsFound) {
    BeatTrack track = unevenTrack();
    // Beat 1 is a downbeat; the one before, beat -3, would be at 1.0 - 4 * 0.6 < 0.
    EXPECT_NEAR(render::firstDownbeatAfter(track, 0.0), 1.6, 1e-12);
    render::putDownbeatNear(track, 2.55); // nearest beat: 2.6, beat 3
    EXPECT_EQ(track.downbeat, 3);
    EXPECT_FLOAT_EQ(render::positionAt(track, 2.6).barPhase, 0.0f);
    // The bar before starts four beats earlier, before the first beat: at 1.0 - 0.6.
    EXPECT_NEAR(render::firstDownbeatAfter(track, 0.0), 0.4, 1e-12);
    EXPECT_NEAR(render::firstDownbeatAfter(track, 0.5), 2.6, 1e-12);
}

// A fixed tempo keeps the old schedule; a found grid takes its place.
TEST(BeatTrack, TimingSendsTheGridWhenThereIsOne) {
    const BeatTrack track = unevenTrack();
    const render::BeatTiming fixed{{25, 1}, 120, 0.5, nullptr};
    const render::BeatTiming found{{25, 1}, 0, 0, &track};
    const render::BeatTiming none{{25, 1}, 0, 0, nullptr};
    EXPECT_FALSE(none.sends());
    EXPECT_FLOAT_EQ(fixed.at(25).barPhase, render::barPhaseAt(25, {25, 1}, 120, 0.5));
    EXPECT_FLOAT_EQ(found.at(65).barPhase, render::positionAt(track, 2.6).barPhase);
    EXPECT_NEAR(found.at(65).bpm, 60 * 2 / 0.9, 1e-9);
}

TEST(BeatTrack, RegularBeatsSkipExtrasFillGapsAndFollowDrift) {
    // A tracker that starts at double speed, misses a beat, and ends settled at 0.5 s with
    // a little jitter.
    const std::vector<double> raw = {0.25, 0.5,  0.75, 1.0,   1.25, 1.5,   2.0, 3.0,
                                     3.49, 4.01, 4.5,  5.005, 5.5,  5.995, 6.5};
    const std::vector<double> beats = render::regularBeats(raw);
    const std::vector<double> want = {0.0,  0.5,  1.0, 1.5,   2.0, 2.5,   3.0,
                                      3.49, 4.01, 4.5, 5.005, 5.5, 5.995, 6.5};
    ASSERT_EQ(beats.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(beats[i], want[i], 0.02) << i;
    // Slowing from 0.4 to 0.6 s a beat by 0.02 s each beat is followed beat by beat, back to
    // the start.
    std::vector<double> slowing = {0};
    for (int i = 0; i < 10; ++i)
        slowing.push_back(slowing.back() + 0.4 + 0.02 * i);
    EXPECT_EQ(render::regularBeats(slowing), slowing);
    EXPECT_TRUE(render::regularBeats({0, 0.5, 1.0}).empty());
}

TEST(BeatTrack, SmoothingRemovesJitterAndKeepsAChangingTempo) {
    std::vector<double> beats, truth;
    for (int i = 0; i < 24; ++i) {
        truth.push_back(0.5 * i + 0.002 * i * i); // slowing down
        beats.push_back(truth.back() + (i % 2 ? 0.008 : -0.008));
    }
    const std::vector<double> smooth = render::smoothedBeats(beats, 3);
    for (size_t i = 3; i + 3 < truth.size(); ++i)
        EXPECT_NEAR(smooth[i], truth[i], 0.005) << i;
}

TEST(BeatTrack, HalfTempoShowsInStrongOnsetsBetweenTheBeats) {
    std::vector<double> beats;
    std::vector<std::pair<double, float>> even, weakOff;
    for (int i = 0; i < 16; ++i) {
        beats.push_back(0.5 + 0.7 * i);
        even.push_back({0.5 + 0.7 * i, 1.0f});
        even.push_back({0.85 + 0.7 * i, 0.8f});
        weakOff.push_back({0.5 + 0.7 * i, 1.0f});
        weakOff.push_back({0.85 + 0.7 * i, 0.2f});
    }
    EXPECT_TRUE(render::followsHalfTempo(beats, spikes(even, 12)));
    EXPECT_FALSE(render::followsHalfTempo(beats, spikes(weakOff, 12)));
    const std::vector<double> doubled = render::doubledBeats({1.0, 2.0, 2.5});
    EXPECT_EQ(doubled, (std::vector<double>{1.0, 1.5, 2.0, 2.25, 2.5}));
}

TEST(BeatTrack, BarStartsOnTheBeatWithTheStrongestLowOnsets) {
    struct Case {
        std::vector<float> low, full;
        int start;
    } cases[] = {
        {{1, 0.2f, 0.5f, 0.2f, 1, 0.2f, 0.5f, 0.2f}, {1, 1, 1, 1, 1, 1, 1, 1}, 0},
        {{0.2f, 0.5f, 0.2f, 1, 0.2f, 0.5f, 0.2f, 1, 0.2f}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 3},
        // Kicks on 1 and 3 alike: a crash on 3 tells them apart.
        {{1, 0, 1, 0, 1, 0, 1, 0}, {1, 1, 2, 1, 1, 1, 2, 1}, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(render::strongestBarStart(c.low, c.full), c.start);
}

TEST(BeatTrack, RegularityTellsARhythmFromScatteredOnsets) {
    std::vector<double> beats;
    std::vector<std::pair<double, float>> rhythm, scattered;
    unsigned seed = 7;
    for (int i = 0; i < 40; ++i) {
        beats.push_back(0.2 + 0.5 * i);
        rhythm.push_back({0.2 + 0.5 * i, i % 4 == 0 ? 1.0f : 0.6f});
        rhythm.push_back({0.45 + 0.5 * i, 0.2f});
        seed = seed * 1103515245u + 12345u;
        scattered.push_back({0.2 + 0.5 * i + double(seed % 400) / 1000.0, 1.0f});
    }
    const auto steady = spikes(rhythm, 21), random = spikes(scattered, 21);
    EXPECT_GT(render::beatRegularity(steady.full, steady.hopSeconds, beats), 0.9);
    EXPECT_LT(render::beatRegularity(random.full, random.hopSeconds, beats),
              render::kMinimumRegularity);
}

// The detector on drum loops made to order: every beat, the tempo and the first downbeat
// must be found. The audio starts on a pickup, so the first beat heard is not a downbeat.
TEST(BeatDetector, FindsBeatsTempoAndDownbeatInDrumLoops) {
    TempDir dir;
    // aubio's tracker reports its first beat 1.5 to 2 s into the sound (its warm-up). The
    // beats before it are continued back at the first tempo found: exact for a steady tempo,
    // not for one that drifts, which is checked from the warm-up on.
    struct Case {
        const char* name;
        DrumLoop loop;
        double warmUp;
    } cases[] = {
        {"90 bpm with swing", {90, 0, 0.95, 1.0 / 6, 12}, 0},
        {"128 bpm", {128, 0, 0.72, 0, 10}, 0},
        {"174 bpm", {174, 0, 0.52, 0, 10}, 0},
        {"100 speeding up to 112", {100, 112, 1.3, 0, 14}, 2.0},
    };
    for (const Case& c : cases) {
        const std::string wav = dir / "loop.wav";
        ASSERT_TRUE(c.loop.write(wav)) << c.name;
        render::Soundtrack sound;
        std::string error;
        ASSERT_TRUE(render::probeSoundtrack(wav, false, sound, error)) << error;
        render::BeatAnalysis found;
        ASSERT_TRUE(render::detectBeats(sound, found, error)) << error;
        ASSERT_TRUE(found.steady) << c.name << ": " << found.problem;
        EXPECT_NEAR(render::firstDownbeatAfter(found.track, 0.0), c.loop.downbeat, 0.012) << c.name;
        // Every beat lies within 12 ms of a found one, with the tempo there within 1 %.
        for (const auto& beat : c.loop.beats()) {
            const double t = beat.first;
            if (t < c.warmUp) continue;
            const double index = render::beatIndexAt(found.track, t);
            const double nearest = render::timeOfBeat(found.track, std::round(index));
            EXPECT_NEAR(nearest, t, 0.012) << c.name << ", beat at " << t;
            const double bars = (std::round(index) - double(found.track.downbeat)) / 4;
            EXPECT_EQ(bars, std::floor(bars) + (beat.second % 4 + 4) % 4 / 4.0)
                << c.name << ": beat " << beat.second << " lands on a different beat of the bar";
            // Past the last beat heard the tempo goes on as it was: no test of a drift there.
            if (t + 60 / c.loop.tempoAt(t) > c.loop.seconds) continue;
            EXPECT_NEAR(render::positionAt(found.track, t + 0.01).bpm, c.loop.tempoAt(t),
                        c.loop.tempoAt(t) * 0.01)
                << c.name << ", at " << t;
        }
    }
}

// Silence, noise and speech have no beat to follow, whatever a tracker marks in them.
TEST(BeatDetector, FindsNoSteadyBeatWithoutMusic) {
    TempDir dir;
    const std::string lavfi = "ffmpeg -v error -nostdin -y -f lavfi -i ";
    runShell(lavfi + "anullsrc=r=44100:cl=mono -t 8 " + shellQuote(dir / "silence.wav"));
    runShell(lavfi + "anoisesrc=d=8:c=white:a=0.3:seed=3 " + shellQuote(dir / "noise.wav"));
    runShell("espeak-ng -w " + shellQuote(dir / "speech.wav") +
             " 'A soundtrack that cannot be read, a file with no audio, or music in which no "
             "steady beat can be found, such as silence, speech or noise, is refused before "
             "rendering, with a message that names the problem.'");
    struct Case {
        const char* file;
        const char* problem;
    } cases[] = {
        {"silence.wav", "it is silent"},
        {"noise.wav", "no steady rhythm"},
        {"speech.wav", "no steady rhythm"},
    };
    for (const Case& c : cases) {
        render::Soundtrack sound;
        std::string error;
        ASSERT_TRUE(render::probeSoundtrack(dir / c.file, false, sound, error)) << c.file;
        ASSERT_TRUE(sound.present()) << c.file;
        render::BeatAnalysis found;
        ASSERT_TRUE(render::detectBeats(sound, found, error)) << error;
        EXPECT_FALSE(found.steady) << c.file;
        EXPECT_NE(found.problem.find(c.problem), std::string::npos)
            << c.file << ": " << found.problem;
    }
}

// A recording nobody made for this test: "Machine Wars" by Michael Kievernagel (GPL-2+),
// from Debian's asc-music. The autocorrelation of its whole onset envelope peaks at a beat
// of 0.499 s (120.2 bpm); half a minute from 2:30 on must give the same tempo.
TEST(BeatDetector, FollowsARealRecording) {
    const std::string song = "/usr/share/games/asc/music/machine_wars.mp3";
    ASSERT_TRUE(fs::exists(song)) << "scripts/setup.sh render installs asc-music";
    TempDir dir;
    runShell("ffmpeg -v error -nostdin -y -ss 150 -t 30 -i " + shellQuote(song) + " " +
             shellQuote(dir / "excerpt.wav"));
    render::Soundtrack sound;
    std::string error;
    ASSERT_TRUE(render::probeSoundtrack(dir / "excerpt.wav", false, sound, error)) << error;
    render::BeatAnalysis found;
    ASSERT_TRUE(render::detectBeats(sound, found, error)) << error;
    ASSERT_TRUE(found.steady) << found.problem;
    EXPECT_NEAR(found.tempo, 120.2, 1.2);
    EXPECT_GT(found.regularity, render::kMinimumRegularity);
}
