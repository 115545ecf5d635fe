#include "host/render/beat/RecordingBeats.h"

#include "host/render/beat/SoundDecoder.h"
#include "host/render/run/Process.h"
#include "host/render/beat/BarPhase.h"
#include "host/render/beat/BarPointer.h"
#include "host/render/beat/BeatNet.h"
#include "host/render/beat/NetFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace render {
namespace {

constexpr double kLeadIn = 0.05;           // a beat this far before the music's first sound is kept
constexpr double kSilentPeak = 1e-3;       // a soundtrack never louder than this is silence
constexpr double kLeastPeriodicity = 0.25; // with kLeastContrast: below both, no pulse
constexpr double kLeastContrast = 2.0;
constexpr size_t kLeastBeats = 8;
constexpr double kHalfwayHeard = 0.5; // halfway activation over on-beat: the beats are halves
constexpr double kThreeOverFour = 1.5, kThreeMargin = 0.2;
constexpr double kFastestTapped = 225; // bpm; faster is counted in half time
constexpr double kKickHz = 100, kSnareLowHz = 1000, kSnareHighHz = 5000;

// Seconds at which the music starts: the first hop within 30 dB of the song's loud level.
double musicStart(const std::vector<float>& level, double hop) {
    if (level.empty()) return 0;
    std::vector<float> sorted(level);
    const size_t at = size_t(0.9 * double(sorted.size() - 1));
    std::nth_element(sorted.begin(), sorted.begin() + long(at), sorted.end());
    const double threshold = sorted[at] * std::pow(10.0, -30.0 / 20.0);
    for (size_t i = 0; i < level.size(); ++i)
        if (level[i] > threshold && level[i] > 0) return double(i) * hop;
    return 0;
}

// RMS of each hop, for where the music starts.
std::vector<float> hopLevels(const std::vector<float>& samples) {
    std::vector<float> level;
    for (size_t at = 0; at < samples.size(); at += kNetHop) {
        double sum = 0;
        const size_t end = std::min(samples.size(), at + kNetHop);
        for (size_t i = at; i < end; ++i)
            sum += double(samples[i]) * samples[i];
        level.push_back(float(std::sqrt(sum / double(end - at))));
    }
    return level;
}

// How periodic the activation is at the beat period: its autocorrelation at that lag, near 0
// for noise and speech, 0.4 and more for music with a beat.
double periodicity(const std::vector<float>& act, double beatSeconds) {
    const size_t lag = size_t(std::lround(beatSeconds * kNetFps));
    if (lag == 0 || lag >= act.size()) return 0;
    double mean = 0;
    for (float v : act)
        mean += v;
    mean /= double(act.size());
    double across = 0, power = 0;
    for (size_t i = 0; i < act.size(); ++i) {
        power += (act[i] - mean) * (act[i] - mean);
        if (i + lag < act.size()) across += (act[i] - mean) * (act[i + lag] - mean);
    }
    return power > 0 ? across / double(act.size() - lag) / (power / double(act.size())) : 0.0;
}

// Mean activation on the beats over its mean everywhere: music stands out at least twice.
double contrast(const std::vector<float>& act, const std::vector<double>& beats) {
    double on = 0, all = 0;
    for (double t : beats)
        on += envelopeNear(act, kNetFps, t);
    for (float v : act)
        all += v;
    return all > 0 ? (on / double(beats.size())) / (all / double(act.size())) : 0.0;
}

BarPath bestBars(const BeatActivations& a, int metre) {
    BarPath best;
    for (int m : {4, 3}) {
        if (metre && m != metre) continue;
        BarPath p = decodeBars(a.beat, a.downbeat, m);
        if (p.logLikelihood > best.logLikelihood) best = std::move(p);
    }
    return best;
}

/// The decoder settles a beat or so into the music and lets go before its end: the grid is
/// carried on at its first and last spacing to the music's start and the sound's end.
void fillToEdges(PhasedBeats& p, int beatsPerBar, double from, double to) {
    if (p.beats.size() < 2) return;
    const double head = p.beats[1] - p.beats[0];
    const double tail = p.beats.back() - p.beats[p.beats.size() - 2];
    if (head <= 0 || tail <= 0) return;
    int64_t added = 0;
    while (p.beats.front() - head >= from) {
        p.beats.insert(p.beats.begin(), p.beats.front() - head);
        ++added;
    }
    for (int64_t& s : p.barStarts)
        s += added;
    if (!p.barStarts.empty())
        while (p.barStarts.front() - beatsPerBar >= 0)
            p.barStarts.insert(p.barStarts.begin(), p.barStarts.front() - beatsPerBar);
    while (p.beats.back() + tail <= to)
        p.beats.push_back(p.beats.back() + tail);
    // Bar starts go on at the bar length past the last one, as far as the beats reach.
    while (!p.barStarts.empty() && p.barStarts.back() + beatsPerBar < int64_t(p.beats.size()))
        p.barStarts.push_back(p.barStarts.back() + beatsPerBar);
}

} // namespace

bool decodeMono(const Soundtrack& sound, std::vector<float>& samples, std::string& error) {
    ChildProcess decoder;
    if (!decoder.start(soundDecoderArguments(sound, kNetSampleRate),
                       ChildProcess::Pipe::ReadItsOutput, error))
        return false;
    samples.clear();
    std::vector<float> chunk(kNetHop);
    while (
        decoder.readExactly(reinterpret_cast<uint8_t*>(chunk.data()), chunk.size() * sizeof(float)))
        samples.insert(samples.end(), chunk.begin(), chunk.end());
    // A last partial hop (under 20 ms) is not read: no beat can be told in it.
    if (!decoder.finish()) {
        error = "ffmpeg could not decode the sound of '" + sound.path + "'";
        return false;
    }
    return true;
}

BeatAnalysis analyseRecording(const std::vector<float>& samples, int metre) {
    BeatAnalysis out;
    double peak = 0;
    for (float x : samples)
        peak = std::max(peak, double(std::fabs(x)));
    if (peak < kSilentPeak) {
        out.problem = "it is silent";
        return out;
    }
    const std::vector<float> features = netFeatures(samples);
    const BeatActivations a = beatActivations(features, builtInBeatNets());
    out.musicStart = musicStart(hopLevels(samples), 1.0 / kNetFps);
    const BarPath bars = bestBars(a, metre);
    std::vector<float> both(a.beat.size());
    for (size_t f = 0; f < both.size(); ++f)
        both[f] = a.beat[f] + a.downbeat[f];
    std::vector<double> beats = bars.beats;
    // Every other beat missed: the net hears the beats between them nearly as well, and the
    // tempo they make is one a listener still taps.
    if (beats.size() > 1 && halfwayRatio(both, kNetFps, beats) > kHalfwayHeard &&
        2 * medianTempo(beats) <= kFastestTapped)
        beats = withHalfBeats(beats);
    const PhaseEvidence evidence{kNetFps, bandRise(features, 0, kKickHz),
                                 bandRise(features, kSnareLowHz, kSnareHighHz), a.downbeat,
                                 pitchClassEnergy(features)};
    beats = offTheSwing(beats, evidence);
    PhasedBeats phased = phaseBars(beats, bars.beatsPerBar, evidence);
    // Most music has four beats a bar: three must stand out clearly.
    int beatsPerBar = metre ? metre : 4;
    if (!metre && barContrast(phased.beats, 3, evidence) >
                      kThreeOverFour * barContrast(phased.beats, 4, evidence) + kThreeMargin)
        beatsPerBar = 3;
    if (beatsPerBar != bars.beatsPerBar) phased = phaseBars(beats, beatsPerBar, evidence);
    fillToEdges(phased, beatsPerBar, out.musicStart - kLeadIn,
                double(samples.size()) / kNetSampleRate);
    // Beats before the music starts go, and the bar starts' indices with them.
    const auto first =
        std::lower_bound(phased.beats.begin(), phased.beats.end(), out.musicStart - kLeadIn) -
        phased.beats.begin();
    beats.assign(phased.beats.begin() + first, phased.beats.end());
    std::vector<int64_t> starts;
    for (int64_t s : phased.barStarts)
        if (s >= first) starts.push_back(s - first);
    if (!beats.empty()) out.musicStart = std::min(out.musicStart, beats.front());
    if (beats.size() < kLeastBeats) {
        out.problem = "too few beats to follow";
        return out;
    }
    const double beatSeconds = 60.0 / medianTempo(beats);
    out.regularity = std::clamp(periodicity(both, beatSeconds), 0.0, 1.0);
    if (out.regularity < kLeastPeriodicity && contrast(both, beats) < kLeastContrast) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "it has no steady rhythm (periodicity %.2f, a beat needs %.2f, or beats "
                      "standing out %.1f times, a beat needs %.1f)",
                      out.regularity, kLeastPeriodicity, contrast(both, beats), kLeastContrast);
        out.problem = text;
        return out;
    }
    std::vector<double> tempi;
    for (size_t i = 1; i < beats.size(); ++i)
        tempi.push_back(60.0 / (beats[i] - beats[i - 1]));
    std::sort(tempi.begin(), tempi.end());
    out.tempo = medianTempo(beats);
    out.slowest = tempi[size_t(0.1 * double(tempi.size() - 1))];
    out.fastest = tempi[size_t(0.9 * double(tempi.size() - 1))];
    out.track.beatsPerBar = beatsPerBar;
    out.track.downbeat = starts.empty() ? 0 : starts.front();
    out.track.barStarts = std::move(starts);
    out.track.beats = std::move(beats);
    out.steady = true;
    return out;
}

} // namespace render
