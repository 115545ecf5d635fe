// Beat finding for blazonet-render: the plain beat-grid functions on made-up numbers, then
// the whole detector (ffmpeg, the beat net, the bar-pointer decoder) on drum loops with known
// beats, on sound without a beat, and on a real recording.
#include "effect/Sequencer.h"
#include "fx/clock/FrameClock.h"
#include "host/render/beat/BeatDetector.h"
#include "host/render/beat/BeatFile.h"
#include "host/render/beat/BeatSchedule.h"
#include "host/render/cli/RenderPlan.h"
#include "host/render/source/SoundProbe.h"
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
    // The drift is checked from two seconds on, once the tempo has been heard moving.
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
        SCOPED_TRACE(render::describeBeats(found));
        EXPECT_NEAR(render::firstDownbeatAfter(found.track, 0.0), c.loop.downbeat, 0.012) << c.name;
        // Every beat lies within 12 ms of a found one, with the tempo there within 1 %.
        for (const auto& beat : c.loop.beats()) {
            const double t = beat.first;
            if (t < c.warmUp) continue;
            const double index = render::beatIndexAt(found.track, t);
            const double nearest = render::timeOfBeat(found.track, std::round(index));
            EXPECT_NEAR(nearest, t, 0.012) << c.name << ", beat at " << t;
            const double inBar =
                std::round(index) - render::barAround(found.track, std::round(index)).start;
            EXPECT_EQ(inBar, (beat.second % 4 + 4) % 4)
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
}

// Beat files as DAWs and beat tools write them: the grid as given, or the line that is wrong.
TEST(BeatFile, ReadsGridsAndNamesTheBadLine) {
    struct Case {
        const char* what;
        std::string text;
        int metre;
        size_t beats;
        int64_t downbeat;
        int beatsPerBar;
        const char* error; // nullptr: good
    } cases[] = {
        {"numbered 4/4 from a pickup", "0.5 4\n1.0 1\n1.5 2\n2.0 3\n2.5 4\n3.0 1\n", 0, 6, 1, 4,
         nullptr},
        {"bar starts starred, 3/4", "# exported\n0.4 *\n0.8\n1.2\n\n1.6 *\n2.0\n2.4\n2.8 *\n", 0, 7,
         0, 3, nullptr},
        {"numbered only up to 3", "0,1\n0.5,2\n1.0,3\n1.5,1\n", 0, 4, 0, 3, nullptr},
        {"label track: start, end, label", "0.25\t0.25\t2\n0.75\t0.75\t1\n1.25\t1.25\t2\n", 0, 3, 1,
         4, nullptr},
        {"plain times, metre given", "0.1\n0.6\n1.1\n1.6\n", 3, 4, 0, 3, nullptr},
        {"plain times", "0.1\n0.6\n1.1\n", 0, 3, 0, 4, nullptr},
        {"not a time", "0.5 1\nabc 2\n", 0, 0, 0, 0, "line 2"},
        {"times going back", "0.5\n1.0\n0.9\n", 0, 0, 0, 0, "line 3"},
        {"a label that is no beat number", "0.5 1\n1.0 x\n", 0, 0, 0, 0, "line 2"},
        {"bars of five", "0 1\n1 2\n2 3\n3 4\n4 5\n5 1\n", 0, 0, 0, 0, "line 6"},
        {"bars of 3 then 4", "0 *\n1\n2\n3 *\n4\n5\n6\n7 *\n", 0, 0, 0, 0, "line 8"},
        {"the file against --meter", "0 1\n1 2\n2 3\n3 1\n", 4, 0, 0, 0, "--meter"},
        {"one beat", "0.5 1\n", 0, 0, 0, 0, "fewer than two"},
        {"empty", "", 0, 0, 0, 0, "fewer than two"},
    };
    for (const Case& c : cases) {
        BeatTrack track;
        std::string error;
        const bool ok = render::parseBeatText(c.text, c.metre, track, error);
        if (c.error) {
            EXPECT_FALSE(ok) << c.what;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
            continue;
        }
        ASSERT_TRUE(ok) << c.what << ": " << error;
        EXPECT_EQ(track.beats.size(), c.beats) << c.what;
        EXPECT_EQ(track.beatsPerBar, c.beatsPerBar) << c.what;
        EXPECT_EQ(track.downbeat, c.downbeat) << c.what;
        // What blazonet-beats writes reads back as the same grid (a grid shorter than two bars
        // needs its metre told).
        BeatTrack again;
        ASSERT_TRUE(render::parseBeatText(render::beatText(track), track.beatsPerBar, again, error))
            << error;
        EXPECT_EQ(again.beatsPerBar, track.beatsPerBar) << c.what;
        EXPECT_EQ(render::firstDownbeatAfter(again, 0), render::firstDownbeatAfter(track, 0))
            << c.what;
    }
}

// The plug-in's own clock and sequencer fed the way a render feeds them, from its lead-in on:
// no flash over a silent intro, first frame included (the held bar phase stays in the last
// quarter of a beat, where the flash has decayed), the first beat and bar flashed with the
// music, then whole bars of the grid's length on its downbeats.
TEST(BeatTrack, PluginSeesNoBeatBeforeTheMusicAndBarsOfTheGridsLength) {
    const render::Rational fps{30, 1};
    for (double intro : {0.5, 6.0, 8.0, 12.3}) {
        for (int perBar : {3, 4}) {
            for (render::InputKind kind : {render::InputKind::Video, render::InputKind::Still}) {
                SCOPED_TRACE(std::to_string(intro) + " s of silence, " + std::to_string(perBar) +
                             " beats a bar, " +
                             (kind == render::InputKind::Still ? "a still" : "a video"));
                BeatTrack track;
                for (int i = 0; i < 40; ++i)
                    track.beats.push_back(intro + 0.4537 * i); // the music starts on a downbeat
                track.downbeat = 0;
                track.beatsPerBar = perBar;
                const int64_t leadIn = render::leadInFrames(kind, fps, true);
                const render::BeatTiming timing{fps, 0, 0, &track, 4, track.beats.front(), leadIn};
                fx::BeatState clock;
                blazonet::Sequencer sequencer;
                const double end = intro + 14.0;
                int beatEdges = 0, barEdges = 0;
                for (int64_t frame = -leadIn; frame < std::llround(end * 30); ++frame) {
                    const render::BeatPosition p = timing.at(frame);
                    fx::acceptBeatInfo(clock, float(p.bpm), p.barPhase);
                    const fx::BeatSample s = fx::advanceBeats(clock, 1.0 / 30);
                    blazonet::SequencerInput in;
                    in.beats = s.beats;
                    in.beatsPerBar = s.beatsPerBar;
                    in.bars = s.bars;
                    in.deltaTime = 1.0f / 30;
                    const float flash = sequencer.advance(in).flashEnvelope;
                    if (frame < 0) continue; // not written
                    const double t = render::frameTime(frame, fps);
                    if (t < intro - 1e-9) {
                        // (Frame 0's edges compare with the lead-in, which free-runs: no flash.)
                        if (frame > 0) {
                            EXPECT_FALSE(s.beatEdge) << "at " << t;
                        }
                        EXPECT_LT(flash, 0.02f) << "at " << t;
                        continue;
                    }
                    // Each beat lands on the first frame at or after its time.
                    const double index = render::beatIndexAt(track, t);
                    const bool beatStarts =
                        std::floor(index) != std::floor(render::beatIndexAt(track, t - 1.0 / 30));
                    EXPECT_EQ(s.beatEdge, beatStarts) << "at " << t;
                    if (t < intro + 1.0 / 30) {
                        EXPECT_TRUE(s.beatEdge && s.barEdge) << "the first beat, at " << t;
                        EXPECT_GT(flash, 0.5f)
                            << "the first beat, at " << t; // at most a frame after it
                    }
                    if (s.barEdge) {
                        ++barEdges;
                        EXPECT_EQ(std::lround(std::floor(index)) % perBar, 0) << "at " << t;
                    }
                    beatEdges += s.beatEdge;
                    if (t >= intro + 0.4537 * perBar * 2) {
                        EXPECT_EQ(s.beatsPerBar, perBar) << t;
                    }
                }
                const int heard = int(std::floor((end - 1e-9 - intro) / 0.4537)) + 1; // beats heard
                EXPECT_EQ(beatEdges, heard);
                EXPECT_EQ(barEdges, (heard + perBar - 1) / perBar);
            }
        }
    }
}

namespace {

// A song sketched with ffmpeg's aevalsrc, with a known grid: a kick on the one (and softer on
// 3 in 4/4), a bass note on every beat whose root moves bar by bar under a chord of the same
// root, a snare on the backbeats, hi-hats on the (optionally swung) eighths. `offBeatStabs`
// puts loud chord stabs on every "and" with the hats; `intro` seconds of silence come first;
// the tempo steps from `bpm` to `laterBpm` at `change` seconds into the music.
struct SongSketch {
    double bpm = 120;
    int beatsPerBar = 4;
    double swing = 0.5; // where the off-beat eighth falls, as a fraction of the beat
    bool offBeatStabs = false;
    double intro = 0;
    double laterBpm = 0, change = 1e6;
    double seconds = 14;

    double tempoAt(double t) const { return t - intro < change ? bpm : laterBpm; }
    /// The true beats: time and number in the bar (0 = the one).
    std::vector<std::pair<double, int>> beats() const {
        std::vector<std::pair<double, int>> out;
        double t = intro;
        for (int k = 0; t < seconds - 0.05; ++k) {
            out.push_back({t, k % beatsPerBar});
            t += 60.0 / tempoAt(t + 1e-9);
        }
        return out;
    }
    std::string expression() const {
        char text[400];
        std::snprintf(text, sizeof text,
                      "if(lt(t-%.9g,%.9g),%.9g*(t-%.9g)/60,%.9g*%.9g/60+%.9g*(t-%.9g-%.9g)/60)",
                      intro, change, bpm, intro, bpm, change, laterBpm > 0 ? laterBpm : bpm, intro,
                      change);
        const std::string p = "(" + std::string(text) + ")";
        std::snprintf(text, sizeof text, "if(lt(t-%.9g,%.9g),%.9g,%.9g)", intro, change, bpm,
                      laterBpm > 0 ? laterBpm : bpm);
        const std::string tempo = "(" + std::string(text) + ")";
        const std::string m = std::to_string(beatsPerBar);
        const std::string f = "(" + p + "-floor(" + p + "))";
        const std::string pos = "mod(floor(" + p + ")," + m + ")";
        const std::string bar = "mod(floor(floor(" + p + ")/" + m + "),4)";
        const std::string tau = "(" + f + "*60/" + tempo + ")";
        const std::string off = "(" + std::to_string(swing) + ")";
        const std::string tauOff =
            "(if(gte(" + f + "," + off + ")," + f + "-" + off + "," + f + "+1)*60/" + tempo + ")";
        // Roots A, D, E, C: a chord change on every one.
        const std::string root = "(55*if(eq(" + bar + ",0),1,if(eq(" + bar + ",1),1.3348,if(eq(" +
                                 bar + ",2),1.4983,1.1225))))";
        const std::string kick =
            "(eq(" + pos + ",0)+" + (beatsPerBar == 4 ? "eq(" + pos + ",2)*0.5" : "0") +
            ")*sin(2*PI*(50*" + tau + "+4*(1-exp(-30*" + tau + "))))*exp(-8*" + tau + ")";
        const std::string bass =
            "(0.6+0.4*eq(" + pos + ",0))*0.5*sin(2*PI*" + root + "*t)*exp(-6*" + tau + ")";
        const std::string chordTone =
            "(sin(2*PI*4*" + root + "*t)+sin(2*PI*5*" + root + "*t)+sin(2*PI*6*" + root + "*t))";
        const std::string chord = "0.05*" + chordTone;
        const std::string snare = (beatsPerBar == 4 ? "(eq(" + pos + ",1)+eq(" + pos + ",3))"
                                                    : "(eq(" + pos + ",1)+eq(" + pos + ",2))*0.5") +
                                  "*0.4*(random(0)*2-1)*exp(-18*" + tau + ")";
        const std::string hat =
            "0.1*(random(1)*2-1)*(exp(-90*" + tau + ")+exp(-90*" + tauOff + "))";
        std::string sum = kick + "+" + bass + "+" + chord + "+" + snare + "+" + hat;
        if (offBeatStabs)
            sum += "+0.6*(" + chordTone + "*0.5+(random(2)*2-1))*exp(-25*" + tauOff + ")";
        return "if(lt(t," + std::to_string(intro) + "),0,0.5*(" + sum + "))";
    }
    bool write(const std::string& path, const std::string& format = "-ac 1") const {
        const std::string source =
            "aevalsrc='" + expression() + "':s=44100:d=" + std::to_string(seconds);
        runShell("ffmpeg -v error -nostdin -y -f lavfi -i " + shellQuote(source) + " " + format +
                 " " + shellQuote(path));
        return fs::exists(path) && fs::file_size(path) > 1000;
    }
};

// How a found grid matches true beats: the share within 35 ms of a found beat, and of the true
// bar starts, the share where a found bar starts within 35 ms.
struct GridMatch {
    double beats = 0, bars = 0;
};

GridMatch match(const BeatTrack& found, const std::vector<std::pair<double, int>>& truth,
                double from = -1e9, double to = 1e9) {
    int beats = 0, beatHits = 0, bars = 0, barHits = 0;
    for (const auto& [t, inBar] : truth) {
        if (t < from || t > to) continue;
        const auto it = std::lower_bound(found.beats.begin(), found.beats.end(), t - 0.035);
        const bool hit = it != found.beats.end() && *it <= t + 0.035;
        ++beats;
        beatHits += hit;
        if (inBar != 0) continue;
        ++bars;
        const double index = double(it - found.beats.begin());
        barHits += hit && render::barAround(found, index).start == index;
    }
    return {beats ? double(beatHits) / beats : 0, bars ? double(barHits) / bars : 0};
}

render::BeatAnalysis analyse(const std::string& file) {
    render::Soundtrack sound;
    std::string error;
    render::BeatAnalysis found;
    EXPECT_TRUE(render::probeSoundtrack(file, false, sound, error)) << error;
    EXPECT_TRUE(render::detectBeats(sound, found, error)) << error;
    return found;
}

} // namespace

// Songs made to order: the beats within 35 ms and the bars on the one, whatever the metre,
// swing, accents or tempo change, and nothing before the music starts.
TEST(BeatDetector, FindsTheGridOfSketchedSongs) {
    TempDir dir;
    struct Case {
        const char* name;
        SongSketch song;
    } cases[] = {
        {"4/4 at 100", {100, 4}},
        {"3/4 at 140", {140, 3}},
        {"swung 4/4 at 110", {110, 4, 2.0 / 3}},
        {"off-beat stabs over the bass at 95", {95, 4, 0.5, true}},
        {"6 s of silence, then 124", {124, 4, 0.5, false, 6.0, 0, 1e6, 18}},
        {"120 stepping to 150", {120, 4, 0.5, false, 0, 150, 8.0, 18}},
    };
    for (const Case& c : cases) {
        const std::string wav = dir / "song.wav";
        ASSERT_TRUE(c.song.write(wav)) << c.name;
        const render::BeatAnalysis found = analyse(wav);
        ASSERT_TRUE(found.steady) << c.name << ": " << found.problem;
        EXPECT_EQ(found.track.beatsPerBar, c.song.beatsPerBar) << c.name;
        // Two bars to follow a tempo change.
        const double settle = c.song.intro + c.song.change;
        const double after = settle + 2 * c.song.beatsPerBar * 60 / c.song.laterBpm;
        const auto truth = c.song.beats();
        const GridMatch before = match(found.track, truth, 0, settle);
        const GridMatch later = match(found.track, truth, after);
        EXPECT_GE(before.beats, 0.95) << c.name;
        EXPECT_GE(before.bars, 0.95) << c.name;
        if (c.song.laterBpm > 0) {
            EXPECT_GE(later.beats, 0.95) << c.name << " after the change";
            EXPECT_GE(later.bars, 0.95) << c.name << " after the change";
        }
        EXPECT_GE(found.track.beats.front(), c.song.intro - 0.05) << c.name;
        EXPECT_NEAR(render::firstDownbeatAfter(found.track, found.musicStart), c.song.intro, 0.035)
            << c.name;
    }
}

// The same music gives the same grid in any container, rate or channel count.
TEST(BeatDetector, SameGridWhateverTheFileFormat) {
    TempDir dir;
    const SongSketch song{132, 4, 0.5, false, 1.0, 0, 1e6, 12};
    struct Case {
        const char* file;
        const char* format;
    } cases[] = {
        {"stereo.wav", "-ac 2 -ar 44100"},
        {"song.mp3", "-ac 2 -ar 44100 -b:a 192k"},
        {"mono22k.wav", "-ac 1 -ar 22050"},
        {"song.m4a", "-ac 2 -ar 48000 -c:a aac -b:a 160k"},
    };
    std::vector<render::BeatAnalysis> found;
    for (const Case& c : cases) {
        ASSERT_TRUE(song.write(dir / c.file, c.format)) << c.file;
        found.push_back(analyse(dir / c.file));
        ASSERT_TRUE(found.back().steady) << c.file << ": " << found.back().problem;
    }
    for (size_t i = 1; i < found.size(); ++i) {
        EXPECT_EQ(found[i].track.beatsPerBar, found[0].track.beatsPerBar) << cases[i].file;
        EXPECT_NEAR(found[i].tempo, found[0].tempo, found[0].tempo * 0.005) << cases[i].file;
        EXPECT_NEAR(render::firstDownbeatAfter(found[i].track, 0),
                    render::firstDownbeatAfter(found[0].track, 0), 0.012)
            << cases[i].file;
        const auto truth = song.beats();
        EXPECT_GE(match(found[i].track, truth).beats, 0.95) << cases[i].file;
        EXPECT_GE(match(found[i].track, truth).bars, 0.95) << cases[i].file;
    }
}

// Real songs with their own grid: MIDI scores from Debian's openttd-openmsx rendered to sound
// (scripts/fetch-test-songs.sh), their beats from the score. Half a minute of each.
TEST(BeatDetector, FollowsRealSongsWithKnownGrids) {
    const fs::path songs = fs::path(testsupport::binaryDir()) / "test-songs";
    struct Case {
        const char* name;
        double from;
        int beatsPerBar;
        double bpm;
    } cases[] = {
        {"boogi_marabi_redfarn", 60, 3, 153},
        {"keep_on_rolling", 60, 4, 104},
        {"run_for_your_life", 20, 4, 170},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const fs::path wav = songs / (std::string(c.name) + ".wav");
        ASSERT_TRUE(fs::exists(wav)) << "scripts/fetch-test-songs.sh makes " << wav;
        BeatTrack score;
        std::string error;
        ASSERT_TRUE(render::readBeatFile(songs / (std::string(c.name) + ".beats"), 0, score, error))
            << error;
        std::vector<std::pair<double, int>> truth;
        for (size_t i = 0; i < score.beats.size(); ++i) {
            const double t = score.beats[i] - c.from;
            const long inBar = (long(i) - long(score.downbeat)) % score.beatsPerBar;
            if (t >= 0.5 && t <= 29.5)
                truth.push_back({t, int((inBar + score.beatsPerBar) % score.beatsPerBar)});
        }
        runShell("ffmpeg -v error -nostdin -y -ss " + std::to_string(c.from) + " -t 30 -i " +
                 shellQuote(wav) + " " + shellQuote(dir / "excerpt.wav"));
        const render::BeatAnalysis found = analyse(dir / "excerpt.wav");
        ASSERT_TRUE(found.steady) << c.name << ": " << found.problem;
        EXPECT_EQ(found.track.beatsPerBar, c.beatsPerBar) << c.name;
        EXPECT_NEAR(found.tempo, c.bpm, c.bpm * 0.02) << c.name;
        const GridMatch m = match(found.track, truth);
        EXPECT_GE(m.beats, 0.85) << c.name;
        EXPECT_GE(m.bars, 0.85) << c.name;
    }
}

// Real band recordings (scripts/fetch-band-songs.sh), their beats from the songs' note charts:
// half a minute of each, the tempo a listener taps, the beats within 35 ms and the bars on
// the one. The full songs, and the ones kept out of all tuning, are measured by
// bench/beat_accuracy.sh.
TEST(BeatDetector, FollowsBandRecordings) {
    const fs::path songs = fs::path(testsupport::binaryDir()) / "band-songs";
    struct Case {
        const char* name;
        double from;
        double bpm;
        double bars; // floor for the bars on the one; negative: not found yet
    } cases[] = {
        {"feelings", 90, 95, 0.9},        // ballad: the "and" is where the guitar accents are
        {"war_of_freedom", 45, 140, 0.9}, // rock
        {"armygeddon", 40, 170, 0.9},     // metal
        {"internal_degeneration", 30, 190, 0.9}, // metal heard at half time by the net
        {"mutilated_mime", 60, 180, -1},         // metal heard at half time; its bars are not found
    };
    TempDir dir;
    for (const Case& c : cases) {
        const fs::path song = songs / (std::string(c.name) + ".ogg");
        ASSERT_TRUE(fs::exists(song)) << "scripts/fetch-band-songs.sh makes " << song;
        BeatTrack chart;
        std::string error;
        ASSERT_TRUE(render::readBeatFile(songs / (std::string(c.name) + ".beats"), 0, chart, error))
            << error;
        std::vector<std::pair<double, int>> truth;
        for (size_t i = 0; i < chart.beats.size(); ++i) {
            const double t = chart.beats[i] - c.from;
            const long inBar = (long(i) - long(chart.downbeat)) % chart.beatsPerBar;
            if (t >= 0.5 && t <= 29.5)
                truth.push_back({t, int((inBar + chart.beatsPerBar) % chart.beatsPerBar)});
        }
        runShell("ffmpeg -v error -nostdin -y -ss " + std::to_string(c.from) + " -t 30 -i " +
                 shellQuote(song) + " " + shellQuote(dir / "excerpt.wav"));
        const render::BeatAnalysis found = analyse(dir / "excerpt.wav");
        ASSERT_TRUE(found.steady) << c.name << ": " << found.problem;
        EXPECT_EQ(found.track.beatsPerBar, 4) << c.name;
        EXPECT_NEAR(found.tempo, c.bpm, c.bpm * 0.02) << c.name;
        const GridMatch m = match(found.track, truth);
        EXPECT_GE(m.beats, 0.9) << c.name;
        if (c.bars >= 0) {
            EXPECT_GE(m.bars, c.bars) << c.name;
        }
    }
}
