// The beat net and what reads its output: the features and the forward pass against the numpy
// reference (tests/beat/beatnet_reference.py), the weight file's checks, the bar-pointer decoder
// and the drum evidence on activations made to order.
#include "host/render/beat/BarPhase.h"
#include "host/render/beat/BarPointer.h"
#include "host/render/beat/BeatNet.h"
#include "host/render/beat/NetFeatures.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// The reference script's test signal: a hum under clicks at 120 bpm, every fourth louder.
std::vector<float> testSignal() {
    const int rate = render::kNetSampleRate;
    std::vector<float> x(size_t(4 * rate));
    for (size_t n = 0; n < x.size(); ++n) {
        const double t = double(n) / rate;
        const double hum =
            0.3 * std::sin(2 * M_PI * 220 * t) * (0.5 + 0.5 * std::cos(2 * M_PI * 2 * t));
        const double since = double(n % size_t(rate / 2)) / rate;
        const double loud = (n / size_t(rate / 2)) % 4 == 0 ? 0.8 : 0.5;
        x[n] = float(hum + loud * std::exp(-40 * since) * std::sin(2 * M_PI * 1000 * t));
    }
    return x;
}

struct Reference {
    std::vector<std::vector<double>> features; // every 10th value of the first frames
    std::vector<double> beat, downbeat;
};

Reference readReference() {
    Reference r;
    std::ifstream in(std::string(testsupport::sourceDir()) + "/tests/beat/beatnet_reference.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        int frame;
        fields >> kind >> frame;
        std::vector<double> values;
        for (double v; fields >> v;)
            values.push_back(v);
        if (kind == "f") r.features.push_back(values);
        if (kind == "a") {
            r.beat.push_back(values.at(0));
            r.downbeat.push_back(values.at(1));
        }
    }
    return r;
}

// Activations of a steady beat: `beatsPerBar` beats a bar, each beat a peak of one frame
// (the downbeat's in the downbeat column) over a low floor.
render::BeatActivations steadyBeat(double bpm, int beatsPerBar, double seconds,
                                   double changeAt = 1e9, double laterBpm = 0) {
    render::BeatActivations a{std::vector<float>(size_t(seconds * 50), 0.02f),
                              std::vector<float>(size_t(seconds * 50), 0.01f)};
    double t = 0.5;
    for (int i = 0; t < seconds - 0.1; ++i) {
        const size_t f = size_t(std::lround(t * 50));
        (i % beatsPerBar == 0 ? a.downbeat : a.beat)[f] = 0.9f;
        t += 60.0 / (t >= changeAt ? laterBpm : bpm);
    }
    return a;
}

} // namespace

TEST(BeatNet, FeaturesAndActivationsMatchTheReference) {
    const Reference ref = readReference();
    ASSERT_EQ(ref.beat.size(), 200u) << "tests/beat/beatnet_reference.txt";
    const std::vector<float> features = render::netFeatures(testSignal());
    ASSERT_EQ(features.size(), 200u * render::kNetFeatures);
    for (size_t f = 0; f < ref.features.size(); ++f)
        for (size_t k = 0; k < ref.features[f].size(); ++k)
            EXPECT_NEAR(features[f * render::kNetFeatures + 10 * k], ref.features[f][k], 2e-4)
                << "frame " << f << ", feature " << 10 * k;
    const render::BeatActivations a = render::beatActivations(features, render::builtInBeatNets());
    for (size_t f = 0; f < ref.beat.size(); ++f) {
        EXPECT_NEAR(a.beat[f], ref.beat[f], 1e-3) << "frame " << f;
        EXPECT_NEAR(a.downbeat[f], ref.downbeat[f], 1e-3) << "frame " << f;
    }
}

TEST(BeatNet, FiltersCoverTheBandsOnce) {
    const std::vector<render::BandFilter> filters = render::logBandFilters();
    ASSERT_EQ(filters.size(), size_t(render::kNetBands));
    for (size_t b = 1; b < filters.size(); ++b)
        EXPECT_GT(filters[b].firstBin, filters[b - 1].firstBin) << "band " << b;
    for (const auto& f : filters) {
        double sum = 0;
        for (float w : f.weights)
            sum += w;
        EXPECT_NEAR(sum, 1.0, 1e-5);
    }
}

TEST(BeatNet, DamagedWeightsAreRefused) {
    std::string error;
    std::vector<render::BeatNetWeights> nets;
    ASSERT_EQ(render::builtInBeatNets().size(), 3u);
    // The file as the converter wrote it, read back from the source tree.
    std::ifstream in(std::string(testsupport::sourceDir()) + "/host/render/beat/models/beatnet.bin",
                     std::ios::binary);
    const std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    ASSERT_TRUE(render::parseBeatNets(good.data(), good.size(), nets, error)) << error;
    EXPECT_EQ(nets.size(), 3u);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<Case> cases = {
        {"empty", {}, "not a beat-net"},
        {"cut short", {good.begin(), good.begin() + long(good.size() / 2)}, "damaged"},
        {"one value changed", good, "damaged"},
        {"another magic", good, "not a beat-net"},
    };
    cases[2].bytes[good.size() / 3] ^= 0x10;
    cases[3].bytes[0] = 'X';
    for (const Case& c : cases) {
        std::vector<render::BeatNetWeights> out;
        EXPECT_FALSE(render::parseBeatNets(c.bytes.data(), c.bytes.size(), out, error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_TRUE(out.empty()) << c.name;
    }
}

// The decoder on clean activations: every beat on its peak, the bars of the right length
// starting on the downbeats, and a tempo step followed at once.
TEST(BarPointer, FollowsBeatsBarsAndATempoStep) {
    struct Case {
        const char* name;
        render::BeatActivations act;
        int beatsPerBar;
    } cases[] = {
        {"4/4 at 120", steadyBeat(120, 4, 20), 4},
        {"3/4 at 150", steadyBeat(150, 3, 20), 3},
        {"4/4 from 120 to 150 at 10 s", steadyBeat(120, 4, 24, 10, 150), 4},
        {"4/4 at 200", steadyBeat(200, 4, 15), 4},
    };
    for (const Case& c : cases) {
        render::BarPath best;
        for (int m : {3, 4}) {
            render::BarPath p = render::decodeBars(c.act.beat, c.act.downbeat, m);
            if (p.logLikelihood > best.logLikelihood) best = p;
        }
        EXPECT_EQ(best.beatsPerBar, c.beatsPerBar) << c.name;
        size_t peaks = 0, hits = 0;
        for (size_t f = 0; f < c.act.beat.size(); ++f) {
            const bool down = c.act.downbeat[f] > 0.5f;
            if (c.act.beat[f] < 0.5f && !down) continue;
            ++peaks;
            for (size_t i = 0; i < best.beats.size(); ++i)
                if (std::fabs(best.beats[i] - double(f) / 50) <= 0.021) {
                    ++hits;
                    EXPECT_EQ(best.beatInBar[i] == 0, down) << c.name << ", frame " << f;
                }
        }
        EXPECT_GE(hits, peaks - 1) << c.name; // the first beat may fall before any state fits
        // The quiet before the first peak and after the last may each take one beat.
        EXPECT_LE(best.beats.size(), peaks + 2) << c.name;
    }
}

// The drums put a grid locked on the "and" back on the beat, and the kick marks the one.
TEST(BarPhase, TheKickPutsTheBeatAndTheOneBack) {
    const double period = 0.5;
    render::PhaseEvidence e;
    e.kick.assign(20 * 50, 0.0f);
    e.snare = e.kick;
    e.downbeat = e.kick;
    std::vector<double> offBeats;
    for (int i = 0; i < 36; ++i) {
        const double t = 1.0 + i * period;
        const size_t f = size_t(std::lround(t * 50));
        (i % 2 == 0 ? e.kick : e.snare)[f] = i % 4 == 0 ? 1.0f : 0.6f; // kick on 1 and 3
        offBeats.push_back(t + period / 2);
    }
    const render::PhasedBeats phased = render::phaseBars(offBeats, 4, e);
    ASSERT_FALSE(phased.barStarts.empty());
    for (double b : phased.beats) {
        const double beats = (b - 1.0) / period;
        EXPECT_NEAR(beats, std::round(beats), 0.02) << "beat at " << b;
    }
    for (int64_t s : phased.barStarts) {
        const double beats = (phased.beats[size_t(s)] - 1.0) / period;
        EXPECT_EQ(std::lround(beats) % 4, 0) << "bar start at " << phased.beats[size_t(s)];
    }
}

TEST(BarPhase, HalfwayRatioTellsBeatsFoundAtHalfTime) {
    const render::BeatActivations every = steadyBeat(180, 4, 20);
    std::vector<float> both(every.beat.size());
    for (size_t f = 0; f < both.size(); ++f)
        both[f] = every.beat[f] + every.downbeat[f];
    std::vector<double> all, everyOther;
    for (double t = 0.5; t < 19.9; t += 60.0 / 180)
        all.push_back(t);
    for (size_t i = 0; i < all.size(); i += 2)
        everyOther.push_back(all[i]);
    EXPECT_LT(render::halfwayRatio(both, 50, all), 0.2);
    EXPECT_GT(render::halfwayRatio(both, 50, everyOther), 0.8);
    const std::vector<double> halves = render::withHalfBeats(everyOther);
    EXPECT_EQ(halves.size(), 2 * everyOther.size() - 1);
}
