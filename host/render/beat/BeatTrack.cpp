/*
 * Turns audio into onset envelopes and answers beat and bar questions about a beat track.
 * OnsetAnalyser takes samples in any chunks, low-passes a copy for the bass band and records, per
 * hop, how much the RMS of the whole signal and of the bass rose. The next functions work on
 * envelopes and beat times: the strongest onset near a time, moving beats onto onsets, smoothing
 * beat times, and how alike neighbouring bars sound. The rest maps between time and fractional
 * beat index and finds the bar around an index, from listed bar starts or from the downbeat and
 * metre.
 */
#include "host/render/beat/BeatTrack.h"

#include <algorithm>
#include <cmath>

namespace render {
namespace {

constexpr double kLowBandHz = 150.0; // kick drum and bass
constexpr double kOnsetWindow = 0.035;
constexpr int kBinsPerBar = 32;
constexpr size_t kNeighbourBars = 2;

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    // For an even count this takes the upper middle value: {1, 2, 3, 4} gives 3. The vector is a
    // copy, so the caller's order is kept.
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

std::vector<double> intervals(const std::vector<double>& beats) {
    std::vector<double> d;
    for (size_t i = 1; i < beats.size(); ++i)
        d.push_back(beats[i] - beats[i - 1]);
    return d;
}

// One bar's stretch of the envelope (its beats from `from` to `to`) as the mean of each of
// kBinsPerBar bins, each beat half a bin in.
std::vector<double> barProfile(const std::vector<float>& envelope, double hop, double from,
                               double to) {
    std::vector<double> bins(kBinsPerBar, 0.0);
    // Starting half a bin early centres each bin on its point of the bar: for a 2 s bar the bins
    // are 62.5 ms wide and the first begins 31.25 ms before the beat.
    const double width = (to - from) / kBinsPerBar, start = from - width / 2;
    for (int b = 0; b < kBinsPerBar; ++b) {
        const long first = std::max(0L, long(std::floor((start + b * width) / hop)));
        const long last = std::min(long(envelope.size()) - 1,
                                   long(std::ceil((start + (b + 1) * width) / hop)) - 1);
        double sum = 0;
        for (long i = first; i <= last; ++i)
            sum += double(envelope[size_t(i)]);
        bins[size_t(b)] = last >= first ? sum / double(last - first + 1) : 0.0;
    }
    return bins;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= double(a.size());
    mb /= double(b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    // A flat profile has nothing to correlate, so it scores 0 instead of dividing by zero.
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// The beat segment index j with beats[j] <= t < beats[j + 1], clamped to the ends.
size_t segmentAt(const std::vector<double>& beats, double t) {
    const auto it = std::upper_bound(beats.begin(), beats.end(), t);
    // Times before the first beat give segment 0 and times after the last give the final segment,
    // so j + 1 is a valid beat; this needs at least two beats.
    const size_t j = it == beats.begin() ? 0 : size_t(it - beats.begin()) - 1;
    return std::min(j, beats.size() - 2);
}

} // namespace

OnsetAnalyser::OnsetAnalyser(int sampleRate, int hop) : hop_(hop) {
    // A second-order Butterworth low-pass (the audio-EQ cookbook's form).
    const double w0 = 2.0 * M_PI * kLowBandHz / sampleRate;
    const double alpha = std::sin(w0) / (2.0 * std::sqrt(0.5)), c = std::cos(w0);
    // Dividing by a0 up front leaves add a recursion without division; sqrt(0.5) is the filter's
    // Q.
    const double a0 = 1.0 + alpha;
    b0_ = (1.0 - c) / 2.0 / a0;
    b1_ = (1.0 - c) / a0;
    b2_ = b0_;
    a1_ = -2.0 * c / a0;
    a2_ = (1.0 - alpha) / a0;
    out_.hopSeconds = double(hop) / sampleRate;
}

void OnsetAnalyser::add(const float* samples, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const double x = samples[i];
        // The filter state and hop sums persist across calls, so chunk size does not matter;
        // samples past the last whole hop give no envelope value until the hop fills.
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        fullSum_ += x * x;
        lowSum_ += y * y;
        out_.peakLevel = std::max(out_.peakLevel, std::fabs(x));
        if (++filled_ == hop_) endHop();
    }
}

void OnsetAnalyser::endHop() {
    // The rise in loudness (RMS) since the previous hop; a fall is no onset.
    const double full = std::sqrt(fullSum_ / hop_), low = std::sqrt(lowSum_ / hop_);
    out_.full.push_back(float(std::max(0.0, full - lastFull_)));
    out_.low.push_back(float(std::max(0.0, low - lastLow_)));
    lastFull_ = full;
    lastLow_ = low;
    fullSum_ = lowSum_ = 0;
    filled_ = 0;
}

float strengthNear(const std::vector<float>& envelope, double hopSeconds, double t, double window) {
    // With 10 ms hops, t = 1.0 s and a 20 ms window, hops 98 to 102 are searched; a time past the
    // end finds no hop and gives 0.
    const long first = std::max(0L, long(std::floor((t - window) / hopSeconds)));
    const long last =
        std::min(long(envelope.size()) - 1, long(std::floor((t + window) / hopSeconds)));
    float best = 0;
    for (long i = first; i <= last; ++i)
        best = std::max(best, envelope[size_t(i)]);
    return best;
}

double beatRegularity(const std::vector<float>& envelope, double hopSeconds,
                      const std::vector<double>& beats, int beatsPerBar) {
    const size_t m = size_t(std::max(1, beatsPerBar));
    std::vector<std::vector<double>> bars;
    // Bars are cut every beatsPerBar beats from beat 0, skipping any that starts before time 0 or
    // spans fewer than kBinsPerBar hops, so no bin is narrower than a hop.
    for (size_t i = 0; i + m < beats.size(); i += m)
        if (beats[i] >= 0 && (beats[i + m] - beats[i]) / hopSeconds >= kBinsPerBar)
            bars.push_back(barProfile(envelope, hopSeconds, beats[i], beats[i + m]));
    // Each bar against the mean of its neighbours: a fill or a break costs little.
    double sum = 0;
    int count = 0;
    // Neighbours are summed rather than averaged, which the correlation does not notice; a bar
    // with no qualifying neighbour adds nothing, and with none at all the result is 0.
    for (size_t i = 0; i < bars.size(); ++i) {
        std::vector<double> around(kBinsPerBar, 0.0);
        int n = 0;
        for (size_t j = i >= kNeighbourBars ? i - kNeighbourBars : 0;
             j <= i + kNeighbourBars && j < bars.size(); ++j) {
            if (j == i) continue;
            for (int b = 0; b < kBinsPerBar; ++b)
                around[size_t(b)] += bars[j][size_t(b)];
            ++n;
        }
        if (n == 0) continue;
        sum += correlation(bars[i], around);
        ++count;
    }
    return count > 0 ? sum / count : 0.0;
}

std::vector<double> snappedToOnsets(const std::vector<double>& beats, const OnsetEnvelopes& onsets,
                                    double window) {
    std::vector<double> strengths;
    for (double b : beats)
        strengths.push_back(strengthNear(onsets.full, onsets.hopSeconds, b, window));
    const double typical = median(strengths);
    std::vector<double> out = beats;
    for (size_t i = 0; i < beats.size(); ++i) {
        // Weak beats stay put: no onset at all, or under half the median strength (below 0.2 with
        // a median of 0.4).
        if (strengths[i] <= 0 || strengths[i] < 0.5 * typical) continue;
        const double h = onsets.hopSeconds;
        const long first = std::max(0L, long(std::floor((beats[i] - window) / h)));
        const long last = long(std::floor((beats[i] + window) / h));
        // The strength was read from this same envelope, so the exact compare finds the first hop
        // holding the window's maximum, and the beat moves to that hop's start.
        for (long k = first; k <= last && k < long(onsets.full.size()); ++k)
            if (onsets.full[size_t(k)] == float(strengths[i])) {
                out[i] = double(k) * h;
                break;
            }
    }
    return out;
}

std::vector<double> smoothedBeats(const std::vector<double>& beats, int half) {
    std::vector<double> out = beats;
    const long n = long(beats.size());
    for (long i = 0; i < n; ++i) {
        const long first = std::max(0L, i - half), last = std::min(n - 1, i + half);
        if (last - first < 2) continue;
        // Least squares t = c0 + c1 k (+ c2 k^2) with k counted from beat i, so c0 is the beat.
        // Near the ends the window is one-sided and a parabola would swing: a line there.
        const bool curved = i - first == last - i;
        double s[5] = {}, r[3] = {};
        // The sums read the input beats, never out, so smoothed beats do not feed later fits.
        for (long j = first; j <= last; ++j) {
            const double k = double(j - i), t = beats[size_t(j)];
            for (int e = 0; e < 5; ++e)
                s[e] += std::pow(k, e);
            for (int e = 0; e < 3; ++e)
                r[e] += t * std::pow(k, e);
        }
        if (curved) {
            // Cramer's rule on the normal equations with rows (s0 s1 s2), (s1 s2 s3), (s2 s3 s4),
            // solving for c0 by putting r in the first column.
            const double det = s[0] * (s[2] * s[4] - s[3] * s[3]) -
                               s[1] * (s[1] * s[4] - s[3] * s[2]) +
                               s[2] * (s[1] * s[3] - s[2] * s[2]);
            out[size_t(i)] =
                (r[0] * (s[2] * s[4] - s[3] * s[3]) - s[1] * (r[1] * s[4] - s[3] * r[2]) +
                 s[2] * (r[1] * s[3] - s[2] * r[2])) /
                det;
        } else {
            out[size_t(i)] = (r[0] * s[2] - s[1] * r[1]) / (s[0] * s[2] - s[1] * s[1]);
        }
    }
    return out;
}

double beatIndexAt(const BeatTrack& track, double t) {
    const std::vector<double>& b = track.beats;
    const size_t j = segmentAt(b, t);
    // Past either end the first or last interval carries on: beats {1, 1.5, 2} give 0.5 at t =
    // 1.25 and 4 at t = 3.
    return double(j) + (t - b[j]) / (b[j + 1] - b[j]);
}

double timeOfBeat(const BeatTrack& track, double index) {
    const std::vector<double>& b = track.beats;
    const double last = double(b.size() - 2);
    const size_t j = size_t(std::clamp(std::floor(index), 0.0, last));
    return b[j] + (index - double(j)) * (b[j + 1] - b[j]);
}

BeatPosition positionAt(const BeatTrack& track, double t) {
    const size_t j = segmentAt(track.beats, t);
    const double index = beatIndexAt(track, t);
    const BarSpan bar = barAround(track, index);
    float phase = float((index - bar.start) / (bar.end - bar.start));
    // Just below a whole bar rounds up to 1 in float; that is the next downbeat.
    if (phase >= 1.0f) phase = 0.0f;
    // One interval is too short to tell the tempo to 1 %; three around it are not.
    const size_t first = j > 0 ? j - 1 : 0, last = std::min(j + 2, track.beats.size() - 1);
    return {60.0 * double(last - first) / (track.beats[last] - track.beats[first]), phase};
}

void putDownbeatNear(BeatTrack& track, double t) {
    // Clearing barStarts makes barAround count regular bars from this downbeat.
    track.downbeat = std::llround(beatIndexAt(track, t));
    track.barStarts.clear();
}

BarSpan barAround(const BeatTrack& track, double index) {
    const std::vector<int64_t>& starts = track.barStarts;
    const double m = track.beatsPerBar;
    if (starts.empty()) {
        // floor keeps the bars aligned before the downbeat too: downbeat 1, 4 beats, index 0.5
        // gives the bar from -3 to 1.
        const double start =
            double(track.downbeat) + m * std::floor((index - double(track.downbeat)) / m);
        return {start, start + m};
    }
    // Before the first and after the last bar start the bars run on at the metre.
    const auto it = std::upper_bound(starts.begin(), starts.end(), int64_t(std::floor(index)));
    if (it == starts.begin()) {
        const double start =
            double(starts.front()) - m * std::ceil((double(starts.front()) - index) / m);
        return {start, start + m};
    }
    const double start = double(*(it - 1));
    if (it == starts.end()) {
        const double s = start + m * std::floor((index - start) / m);
        return {s, s + m};
    }
    return {start, double(*it)};
}

double firstDownbeatAfter(const BeatTrack& track, double from) {
    const double index = beatIndexAt(track, from);
    const BarSpan bar = barAround(track, index);
    // A time on a bar start, within 1e-9 beats, returns that start; any later point in the bar
    // returns the next start.
    return timeOfBeat(track, index - bar.start < 1e-9 ? bar.start : bar.end);
}

double medianTempo(const std::vector<double>& beats) {
    // Fewer than two beats give 0; a median interval of 0.5 s gives 120.
    const double m = median(intervals(beats));
    return m > 0 ? 60.0 / m : 0.0;
}

} // namespace render
