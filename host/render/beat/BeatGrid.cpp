#include "host/render/beat/BeatGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace render {
namespace {

constexpr double kTempoWindow = 6.0; // seconds of onsets behind each tempo estimate
constexpr double kTempoStep = 0.5;   // seconds between estimates
constexpr int kBinsPerOctave = 48;
constexpr double kPreferredBpm = 130.0; // the centre of the tempo prior, in octaves around it
constexpr double kPriorOctaves = 0.7;
constexpr double kChangeCost = 1.5;    // per octave of tempo change between estimates
constexpr double kTightness = 100.0;   // how strongly beats keep the local period
constexpr double kOnsetWindow = 0.035; // a beat moves onto an onset this near
constexpr double kLeadIn = 0.05;       // a beat this far before the music's first sound is kept
constexpr double kPhaseWindow = 0.02;  // onsets this near a beat count for its phase
constexpr double kShiftEvidence = 1.5; // how much stronger the onsets of a shifted grid must be
constexpr size_t kPhaseBeats = 8;      // beats each side that decide a beat's phase
constexpr double kHarmonyWeight = 1.5; // chord changes against bass onsets, for the one
constexpr double kChangeSpread = 0.1;  // the least spread of harmony changes taken as chords
constexpr double kThreeOverFour = 1.5, kThreeMargin = 0.2; // how much clearer bars of 3 must be

double tempoOfBin(int k) {
    return kSlowestBpm * std::pow(2.0, double(k) / kBinsPerOctave);
}

int tempoBins() {
    return int(std::floor(std::log2(kFastestBpm / kSlowestBpm) * kBinsPerOctave)) + 1;
}

// Autocorrelation of x[from, to) at a fractional lag, per product (mean removed beforehand).
double autocorrelation(const std::vector<double>& x, long from, long to, double lag) {
    const long whole = long(lag);
    const double frac = lag - double(whole);
    double sum = 0;
    long n = 0;
    for (long i = from; i + whole + 1 < to; ++i, ++n)
        sum += x[size_t(i)] * ((1 - frac) * x[size_t(i + whole)] + frac * x[size_t(i + whole + 1)]);
    return n > 0 ? sum / double(n) : 0.0;
}

// How strongly each tempo bin shows in x[from, to): the autocorrelation at one, two and four
// beats (a beat that repeats a bar on) and at half a beat, weighted by the tempo prior.
std::vector<double> tempoSalience(const std::vector<double>& x, long from, long to, double hop) {
    std::vector<double> s(static_cast<size_t>(tempoBins()));
    for (int k = 0; k < tempoBins(); ++k) {
        const double bpm = tempoOfBin(k), lag = 60.0 / bpm / hop;
        double v = autocorrelation(x, from, to, lag) + 0.5 * autocorrelation(x, from, to, 2 * lag) +
                   0.25 * autocorrelation(x, from, to, 4 * lag) +
                   0.25 * autocorrelation(x, from, to, lag / 2);
        const double octaves = std::log2(bpm / kPreferredBpm) / kPriorOctaves;
        s[size_t(k)] = std::max(0.0, v) * std::exp(-0.5 * octaves * octaves);
    }
    const double top = *std::max_element(s.begin(), s.end());
    if (top > 0)
        for (double& v : s)
            v /= top;
    return s;
}

// The path through the tempo bins, one per estimate, that gathers the most salience less the
// cost of changing tempo (Viterbi).
std::vector<int> tempoPath(const std::vector<std::vector<double>>& salience) {
    const size_t bins = size_t(tempoBins());
    std::vector<double> score(salience.front());
    std::vector<std::vector<int>> from(salience.size(), std::vector<int>(bins, 0));
    for (size_t w = 1; w < salience.size(); ++w) {
        std::vector<double> next(bins);
        for (size_t k = 0; k < bins; ++k) {
            double best = -1e300;
            for (size_t j = 0; j < bins; ++j) {
                const double v =
                    score[j] - kChangeCost * std::fabs(double(k) - double(j)) / kBinsPerOctave;
                if (v > best) {
                    best = v;
                    from[w][k] = int(j);
                }
            }
            next[k] = best + salience[w][k];
        }
        score = next;
    }
    std::vector<int> path(salience.size());
    path.back() = int(std::max_element(score.begin(), score.end()) - score.begin());
    for (size_t w = salience.size() - 1; w > 0; --w)
        path[w - 1] = from[w][size_t(path[w])];
    return path;
}

// Mean removed and divided by the standard deviation, or by `floor` when that is larger.
std::vector<double> standardised(const std::vector<float>& v, double floor = 0) {
    std::vector<double> z(v.begin(), v.end());
    if (z.empty()) return z;
    const double m = std::accumulate(z.begin(), z.end(), 0.0) / double(z.size());
    double var = 0;
    for (double& x : z) {
        x -= m;
        var += x * x;
    }
    const double sd = std::max(floor, std::sqrt(var / double(z.size())));
    for (double& x : z)
        x = sd > 0 ? x / sd : 0.0;
    return z;
}

} // namespace

std::vector<double> shiftedBeats(const std::vector<double>& beats, double fraction) {
    std::vector<double> out(beats);
    for (size_t i = 0; i < beats.size() && beats.size() > 1; ++i) {
        const size_t j = std::min(i, beats.size() - 2);
        out[i] += fraction * (beats[j + 1] - beats[j]);
    }
    return out;
}

double meanStrength(const std::vector<float>& envelope, double hopSeconds,
                    const std::vector<double>& times) {
    double sum = 0;
    for (double t : times)
        sum += strengthNear(envelope, hopSeconds, t, kPhaseWindow);
    return times.empty() ? 0.0 : sum / double(times.size());
}

std::vector<double> onTheBeat(const std::vector<double>& beats, const OnsetEnvelopes& fine) {
    // Per beat: the onsets on it and on the grids shifted by a third and half a beat.
    const auto strengths = [&](const std::vector<float>& envelope, double fraction) {
        std::vector<double> out;
        for (double t : shiftedBeats(beats, fraction))
            out.push_back(strengthNear(envelope, fine.hopSeconds, t, kPhaseWindow));
        return out;
    };
    const std::vector<double> on = strengths(fine.full, 0), ahead = strengths(fine.full, 1.0 / 3),
                              behind = strengths(fine.full, -1.0 / 3),
                              lowOn = strengths(fine.low, 0), lowMid = strengths(fine.low, 0.5);
    const auto around = [&](const std::vector<double>& v, size_t i) {
        double sum = 0;
        for (size_t j = i > kPhaseBeats ? i - kPhaseBeats : 0; j <= i + kPhaseBeats && j < v.size();
             ++j)
            sum += v[j];
        return sum;
    };
    std::vector<double> out(beats);
    for (size_t i = 0; i + 1 < beats.size(); ++i) {
        double fraction = 0;
        // Swung: the beat has the swung "and" a third of a beat before it, the "and" has none.
        if (around(ahead, i) > kShiftEvidence * around(behind, i) &&
            around(ahead, i) > 0.5 * around(on, i))
            fraction = 1.0 / 3;
        // Accents on the off-beats: the bass and the kick still mark the beat.
        else if (around(lowMid, i) > kShiftEvidence * around(lowOn, i))
            fraction = 0.5;
        out[i] += fraction * (beats[i + 1] - beats[i]);
    }
    return out;
}

std::vector<double> beatPeriods(const std::vector<float>& onset, double hop) {
    if (onset.empty()) return {};
    std::vector<double> x(onset.begin(), onset.end());
    const long n = long(x.size()), half = long(kTempoWindow / 2 / hop);
    const long step = std::max(1L, long(kTempoStep / hop));
    std::vector<std::vector<double>> salience;
    std::vector<long> centres;
    for (long c = std::min(half, n / 2);; c += step) {
        const long from = std::max(0L, c - half), to = std::min(n, c + half);
        // Mean removed within the window, so a loud passage does not read as periodicity.
        std::vector<double> w(x.begin() + from, x.begin() + to);
        const double m = std::accumulate(w.begin(), w.end(), 0.0) / double(w.size());
        for (double& v : w)
            v -= m;
        salience.push_back(tempoSalience(w, 0, long(w.size()), hop));
        centres.push_back(c);
        if (c + half >= n) break;
    }
    const std::vector<int> path = tempoPath(salience);
    std::vector<double> periods(onset.size());
    for (long i = 0; i < n; ++i) {
        // Between two estimates the period moves linearly; outside them it holds.
        const auto it = std::upper_bound(centres.begin(), centres.end(), i);
        const size_t b = size_t(std::clamp(long(it - centres.begin()), 1L, long(centres.size())));
        const size_t a = b - 1;
        const double pa = 60.0 / tempoOfBin(path[a]);
        if (b >= centres.size() || i <= centres[a]) {
            periods[size_t(i)] = pa;
            continue;
        }
        const double pb = 60.0 / tempoOfBin(path[b]);
        const double u = double(i - centres[a]) / double(centres[b] - centres[a]);
        periods[size_t(i)] = pa + u * (pb - pa);
    }
    return periods;
}

std::vector<double> trackBeats(const std::vector<float>& onset, double hop,
                               const std::vector<double>& periods) {
    const std::vector<double> o = standardised(onset);
    const long n = long(o.size());
    if (n == 0) return {};
    std::vector<double> score(o.size());
    std::vector<long> back(o.size(), -1);
    for (long t = 0; t < n; ++t) {
        const double p = periods[size_t(t)] / hop;
        double best = -1e300;
        for (long tau = std::max(0L, t - long(std::round(2 * p)));
             tau <= t - long(std::round(p / 2)); ++tau) {
            const double l = std::log(double(t - tau) / p);
            const double v = score[size_t(tau)] - kTightness * l * l;
            if (v > best) {
                best = v;
                back[size_t(t)] = tau;
            }
        }
        score[size_t(t)] = o[size_t(t)] + std::max(0.0, best);
        if (best <= 0) back[size_t(t)] = -1;
    }
    // The last beat: the best-scored hop within the final period.
    const long tail = std::max(0L, n - long(std::round(periods.back() / hop)));
    long t = tail;
    for (long i = tail; i < n; ++i)
        if (score[size_t(i)] > score[size_t(t)]) t = i;
    std::vector<double> beats;
    for (; t >= 0; t = back[size_t(t)])
        beats.push_back(double(t) * hop);
    std::reverse(beats.begin(), beats.end());
    return beats;
}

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

Metre chooseMetre(const std::vector<float>& lowAtBeat, const std::vector<float>& changeAtBeat,
                  int forced) {
    // Chords that change spread the changes widely (0.25 to 0.4); drums alone barely move
    // them, and their few changes must not count as much.
    const std::vector<double> low = standardised(lowAtBeat),
                              change = standardised(changeAtBeat, kChangeSpread);
    Metre best;
    best.contrast = -1e300;
    for (int m : {4, 3}) {
        if (forced && m != forced) continue;
        for (int p = 0; p < m; ++p) {
            double on = 0;
            int count = 0;
            for (size_t i = size_t(p); i < low.size(); i += size_t(m), ++count)
                on += low[i] + kHarmonyWeight * change[i];
            if (count == 0) continue;
            // Everything is standardised, so the mean over all beats is 0.
            const double contrast = on / count;
            if (contrast > best.contrast) best = {m, p, contrast};
        }
    }
    if (best.contrast < -1e299) best.contrast = 0;
    return best;
}

std::vector<float> harmonyChanges(const MusicFeatures& f, const std::vector<double>& beats,
                                  size_t span) {
    auto meanChroma = [&](double from, double to) {
        std::array<double, 12> c{};
        const size_t a = size_t(std::max(0.0, from / f.hopSeconds));
        const size_t b = std::min(f.chroma.size(), size_t(std::max(0.0, to / f.hopSeconds)));
        for (size_t i = a; i < b; ++i)
            for (size_t k = 0; k < 12; ++k)
                c[k] += f.chroma[i][k];
        return c;
    };
    std::vector<float> out(beats.size(), 0.0f);
    for (size_t i = span; i + span < beats.size(); ++i) {
        const auto before = meanChroma(beats[i - span], beats[i]);
        const auto after = meanChroma(beats[i], beats[i + span]);
        double ab = 0, aa = 0, bb = 0;
        for (size_t k = 0; k < 12; ++k) {
            ab += before[k] * after[k];
            aa += before[k] * before[k];
            bb += after[k] * after[k];
        }
        out[i] = aa > 0 && bb > 0 ? float(1.0 - ab / std::sqrt(aa * bb)) : 0.0f;
    }
    return out;
}

BeatAnalysis analyseMusic(const MusicFeatures& f, const OnsetEnvelopes& fine, int forcedMetre) {
    BeatAnalysis a;
    if (fine.peakLevel < 1e-3 || f.onset.empty()) {
        a.problem = "it is silent";
        return a;
    }
    a.musicStart = musicStart(f.level, f.hopSeconds);
    std::vector<double> beats;
    for (double b : trackBeats(f.onset, f.hopSeconds, beatPeriods(f.onset, f.hopSeconds)))
        if (b >= a.musicStart - kLeadIn) beats.push_back(b);
    if (beats.size() < 8) {
        a.problem = "too few beats to follow";
        return a;
    }
    beats = smoothedBeats(snappedToOnsets(onTheBeat(beats, fine), fine, kOnsetWindow), 2);
    std::vector<float> low;
    for (double b : beats)
        low.push_back(strengthNear(fine.low, fine.hopSeconds, b, kOnsetWindow));
    // A chord that changes on the one differs from the half bar before it and from the bar.
    const std::vector<float> halfBar = harmonyChanges(f, beats, 2);
    Metre metre;
    metre.contrast = -1e300;
    for (int m : {4, 3}) {
        if (forcedMetre && m != forcedMetre) continue;
        std::vector<float> change = harmonyChanges(f, beats, size_t(m));
        for (size_t i = 0; i < change.size(); ++i)
            change[i] += halfBar[i];
        const Metre candidate = chooseMetre(low, change, m);
        // Most music has four beats a bar: three must stand out clearly.
        const double needed =
            m == 3 ? kThreeOverFour * metre.contrast + kThreeMargin : metre.contrast;
        if (candidate.contrast > needed) metre = candidate;
    }
    a.regularity = beatRegularity(f.onset, f.hopSeconds, beats, metre.beatsPerBar);
    if (a.regularity < kMinimumRegularity) {
        char text[120];
        std::snprintf(text, sizeof text,
                      "its onsets follow no steady rhythm (regularity %.2f, a beat needs %.2f)",
                      a.regularity, kMinimumRegularity);
        a.problem = text;
        return a;
    }
    std::vector<double> tempi;
    for (size_t i = 1; i < beats.size(); ++i)
        tempi.push_back(60.0 / (beats[i] - beats[i - 1]));
    std::sort(tempi.begin(), tempi.end());
    a.tempo = medianTempo(beats);
    a.slowest = tempi[size_t(0.1 * double(tempi.size() - 1))];
    a.fastest = tempi[size_t(0.9 * double(tempi.size() - 1))];
    a.track.beats = std::move(beats);
    a.track.downbeat = metre.firstDownbeat;
    a.track.beatsPerBar = metre.beatsPerBar;
    a.steady = true;
    return a;
}

} // namespace render
