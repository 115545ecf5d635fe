/*
 * Decodes beats and downbeats from per-frame activations with a bar-pointer hidden Markov model
 * solved by Viterbi. barStates lays out the states, stateClasses says which activation each state
 * hears, and tempoSteps gives the log cost of a tempo change at a beat start. decodeBars runs the
 * forward pass, storing only the tempo chosen at each beat start, then walks the path back. It
 * turns each run of beat states into one beat time with peakTime.
 */
#include "host/render/beat/BarPointer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace render {
namespace {

// Keeps every log finite: a zero activation costs log(1e-7), about -16, instead of minus infinity.
constexpr double kFloor = 1e-7; // no activation is taken as impossible

// The state space of one bar length: for each tempo (frames a beat) the bar's positions.
struct BarStates {
    int beatsPerBar = 4;
    std::vector<int> interval; // frames a beat, per tempo
    std::vector<int> first;    // index of each tempo's first state
    int count = 0;
    // For k = 0 this wraps to the bar's last state: with 4 beats of 20 frames it is first + 79,
    // and for k = 2 it is first + 39.
    int beatEnd(size_t t, int k) const { // last state of beat k - 1 (wrapping) at tempo t
        const int prev = (k + beatsPerBar - 1) % beatsPerBar;
        return first[t] + (prev + 1) * interval[t] - 1;
    }
};

BarStates barStates(int beatsPerBar, const BarPointerSettings& s) {
    BarStates b;
    b.beatsPerBar = beatsPerBar;
    // At 50 fps this gives 3000/215 → 14 and 3000/55 → 55 frames, so 42 tempi. Each tempo's block
    // of beatsPerBar × interval states follows the last, so `first` increases, which the
    // upper_bound searches in decodeBars rely on.
    const int shortest = int(std::lround(60.0 * s.fps / s.fastestBpm));
    const int longest = int(std::lround(60.0 * s.fps / s.slowestBpm));
    for (int i = shortest; i <= longest; ++i) {
        b.interval.push_back(i);
        b.first.push_back(b.count);
        b.count += beatsPerBar * i;
    }
    return b;
}

// What each state hears: 0 nothing, 1 a beat, 2 the downbeat.
std::vector<uint8_t> stateClasses(const BarStates& b, int share) {
    std::vector<uint8_t> cls(size_t(b.count), 0);
    for (size_t t = 0; t < b.interval.size(); ++t)
        for (int p = 0; p < b.beatsPerBar * b.interval[t]; ++p)
            if (double(p % b.interval[t]) < double(b.interval[t]) / share)
                cls[size_t(b.first[t] + p)] = p < b.interval[t] ? 2 : 1;
    return cls;
}

// log P(tempo `to` | tempo `from`) at a beat start, each row normalised.
std::vector<double> tempoSteps(const BarStates& b, const BarPointerSettings& s) {
    const size_t n = b.interval.size();
    std::vector<double> step(n * n);
    for (size_t from = 0; from < n; ++from) {
        double sum = 0;
        for (size_t to = 0; to < n; ++to)
            sum += std::exp(-s.tempoChange *
                            std::fabs(double(b.interval[to]) / b.interval[from] - 1.0));
        for (size_t to = 0; to < n; ++to) {
            const double ratio = double(b.interval[to]) / b.interval[from];
            // Subtracting log(sum) normalises each row; tempoWeight depends only on the target
            // tempo and is added after that normalisation.
            double v = -s.tempoChange * std::fabs(ratio - 1.0) - std::log(sum);
            if (s.tempoWeight) v += s.tempoWeight(60.0 * s.fps / b.interval[to]);
            step[from * n + to] = v;
        }
    }
    return step;
}

// The beat's time: the activation peak among the frames the path spent on it, refined by a
// parabola through the peak and its neighbours.
double peakTime(const std::vector<float>& act, size_t from, size_t to, double fps) {
    size_t best = from;
    for (size_t i = from; i <= to && i < act.size(); ++i)
        if (act[i] > act[best]) best = i;
    double offset = 0;
    if (best > 0 && best + 1 < act.size()) {
        const double l = act[best - 1], c = act[best], r = act[best + 1];
        const double curve = l - 2 * c + r;
        // The vertex of the parabola, taken only when it opens downward. For example, l 0.2, c
        // 0.8, r 0.6 gives curve -0.8 and offset 0.25, so frame 100 at 50 fps becomes 2.005 s.
        if (curve < 0) offset = std::clamp(0.5 * (l - r) / curve, -0.5, 0.5);
    }
    return (double(best) + offset) / fps;
}

} // namespace

BarPath decodeBars(const std::vector<float>& beat, const std::vector<float>& downbeat,
                   int beatsPerBar, const BarPointerSettings& s) {
    BarPath path;
    path.beatsPerBar = beatsPerBar;
    const size_t frames = std::min(beat.size(), downbeat.size());
    // With fewer than two frames the path has no beats and keeps logLikelihood -1e300.
    if (frames < 2) return path;
    const BarStates b = barStates(beatsPerBar, s);
    const std::vector<uint8_t> cls = stateClasses(b, s.beatShare);
    const std::vector<double> step = tempoSteps(b, s);
    const size_t tempi = b.interval.size(), m = size_t(beatsPerBar);
    // Scores start uniform. `from` keeps, per frame, tempo and beat in the bar, the tempo that led
    // into that beat start; every other state has a single predecessor and needs no record.
    std::vector<double> score(size_t(b.count), -std::log(double(b.count))), next(score.size());
    std::vector<uint8_t> from(frames * tempi * m, 0);
    for (size_t f = 0; f < frames; ++f) {
        const double pb = std::max<double>(beat[f], kFloor),
                     pd = std::max<double>(downbeat[f], kFloor);
        // Indexed by state class. The no-beat probability is divided by beatShare - 1 and floored
        // like the others.
        const double heard[3] = {std::log(std::max(kFloor, (1.0 - pb - pd) / (s.beatShare - 1))),
                                 std::log(pb), std::log(pd)};
        if (f > 0) {
            for (size_t t = 0; t < tempi; ++t) {
                const int base = b.first[t], len = beatsPerBar * b.interval[t];
                // Shifting everything one position also writes the beat starts, and the k loop
                // below then overwrites them. A beat start is therefore reached only from the end
                // of the previous beat at some tempo, this one included.
                for (int p = len - 1; p > 0; --p)
                    next[size_t(base + p)] = score[size_t(base + p - 1)];
                for (size_t k = 0; k < m; ++k) {
                    double best = -1e300;
                    uint8_t arg = 0;
                    for (size_t u = 0; u < tempi; ++u) {
                        const double v = score[size_t(b.beatEnd(u, int(k)))] + step[u * tempi + t];
                        if (v > best) best = v, arg = uint8_t(u);
                    }
                    next[size_t(base + int(k) * b.interval[t])] = best;
                    from[(f * tempi + t) * m + k] = arg;
                }
            }
            score.swap(next);
        }
        for (size_t i = 0; i < score.size(); ++i)
            score[i] += heard[cls[i]];
    }
    // Back along the path: within a beat the position steps back one; at a beat's start the
    // stored tempo of the beat before.
    size_t state = size_t(std::max_element(score.begin(), score.end()) - score.begin());
    path.logLikelihood = score[state];
    std::vector<int> states(frames);
    for (size_t f = frames; f-- > 0;) {
        states[f] = int(state);
        if (f == 0) break;
        // The last `first` not above the state gives its tempo.
        const size_t t =
            size_t(std::upper_bound(b.first.begin(), b.first.end(), int(state)) - b.first.begin()) -
            1;
        const int p = int(state) - b.first[t];
        if (p % b.interval[t] != 0) {
            --state;
            continue;
        }
        const int k = p / b.interval[t];
        state = size_t(b.beatEnd(from[(f * tempi + t) * m + size_t(k)], k));
    }
    std::vector<float> act(frames);
    for (size_t f = 0; f < frames; ++f)
        act[f] = beat[f] + downbeat[f];
    for (size_t f = 0; f < frames;) {
        if (!cls[size_t(states[f])]) {
            ++f;
            continue;
        }
        size_t end = f;
        // A run ends where the path jumps (the next state is not this one plus one), so each run
        // is one beat.
        while (end + 1 < frames && cls[size_t(states[end + 1])] &&
               (states[end + 1] == states[end] + 1))
            ++end;
        const size_t t =
            size_t(std::upper_bound(b.first.begin(), b.first.end(), states[f]) - b.first.begin()) -
            1;
        path.beats.push_back(peakTime(act, f, end, s.fps));
        // Integer division of the position by the beat length gives the beat in the bar, 0 being
        // the downbeat.
        path.beatInBar.push_back((states[f] - b.first[t]) / b.interval[t]);
        f = end + 1;
    }
    return path;
}

} // namespace render
