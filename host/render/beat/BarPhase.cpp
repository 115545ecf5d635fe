#include "host/render/beat/BarPhase.h"

#include <algorithm>
#include <cmath>

namespace render {
namespace {

constexpr double kKickOnTheOne = 1.0;    // the kick on a bar's first half beat
constexpr double kNetOnTheOne = 0.25;    // the net's downbeat there
constexpr double kHarmonyOnTheOne = 1.0; // the chord change there, in standard deviations
constexpr double kLeastChords = 0.07;
constexpr double kChordsForMetre = 1.5;    // chord changes against the kick, for the bar length
constexpr double kLeastChangeSpread = 0.1; // drums alone barely move the harmony: not chords
constexpr double kKickOnBeats = 0.5;       // mean kick on the bar's beats
constexpr double kSnareOnBeats = 0.5;      // mean snare on the bar's beats
constexpr double kChangeCost = 3.0;        // for a bar that starts elsewhere than the one before
constexpr double kSwingEvidence = 1.3;     // how much more drum a grid a third off must hear

// How well each choice c (the half beat that starts the bar) fits bar block s.
std::vector<double> blockFit(const std::vector<double>& halves, const std::vector<double>& harmony,
                             size_t s, int slots, const PhaseEvidence& e) {
    const size_t n = size_t(slots);
    std::vector<double> kick(n), snare(n), down(n);
    for (size_t j = 0; j < size_t(slots); ++j) {
        const double t = halves[s * size_t(slots) + j];
        kick[j] = envelopeNear(e.kick, e.fps, t);
        snare[j] = envelopeNear(e.snare, e.fps, t);
        down[j] = envelopeNear(e.downbeat, e.fps, t);
    }
    std::vector<double> fit(n);
    for (size_t c = 0; c < size_t(slots); ++c) {
        double kickOn = 0, snareOn = 0;
        for (size_t j = c % 2; j < size_t(slots); j += 2) {
            kickOn += kick[j];
            snareOn += snare[j];
        }
        const double beats = slots / 2.0;
        fit[c] = kKickOnTheOne * kick[c] + kNetOnTheOne * down[c] +
                 kHarmonyOnTheOne * harmony[s * n + c] +
                 (kKickOnBeats * kickOn + kSnareOnBeats * snareOn) / beats;
    }
    return fit;
}

// The choice per block that fits best overall, less kChangeCost per change (Viterbi).
std::vector<int> bestChoices(const std::vector<std::vector<double>>& fit) {
    const size_t slots = fit.front().size();
    std::vector<double> score = fit.front();
    std::vector<std::vector<int>> from(fit.size(), std::vector<int>(slots, 0));
    for (size_t s = 1; s < fit.size(); ++s) {
        const size_t stay = size_t(std::max_element(score.begin(), score.end()) - score.begin());
        std::vector<double> next(slots);
        for (size_t c = 0; c < slots; ++c) {
            const bool keep = score[c] >= score[stay] - kChangeCost;
            from[s][c] = int(keep ? c : stay);
            next[c] = (keep ? score[c] : score[stay] - kChangeCost) + fit[s][c];
        }
        score = next;
    }
    std::vector<int> path(fit.size());
    path.back() = int(std::max_element(score.begin(), score.end()) - score.begin());
    for (size_t s = fit.size() - 1; s > 0; --s)
        path[s - 1] = from[s][size_t(path[s])];
    return path;
}

} // namespace

float envelopeNear(const std::vector<float>& envelope, double fps, double t) {
    const long centre = std::lround(t * fps);
    float best = 0;
    for (long i = centre - 1; i <= centre + 1; ++i)
        if (i >= 0 && i < long(envelope.size())) best = std::max(best, envelope[size_t(i)]);
    return best;
}

double harmonyChange(const PhaseEvidence& e, double t, double span) {
    const auto mean = [&](double from, double to) {
        std::array<double, 12> c{};
        const long a = std::max(0L, long(from * e.fps)),
                   b = std::min(long(e.chroma.size()), long(to * e.fps));
        for (long i = a; i < b; ++i)
            for (size_t k = 0; k < 12; ++k)
                c[k] += e.chroma[size_t(i)][k];
        return c;
    };
    const std::array<double, 12> before = mean(t - span, t), after = mean(t, t + span);
    double ab = 0, aa = 0, bb = 0;
    for (size_t k = 0; k < 12; ++k) {
        ab += before[k] * after[k];
        aa += before[k] * before[k];
        bb += after[k] * after[k];
    }
    return aa > 0 && bb > 0 ? 1.0 - ab / std::sqrt(aa * bb) : 0.0;
}

std::vector<double> withHalfBeats(const std::vector<double>& beats) {
    std::vector<double> out;
    for (size_t i = 0; i < beats.size(); ++i) {
        out.push_back(beats[i]);
        if (i + 1 < beats.size()) out.push_back(0.5 * (beats[i] + beats[i + 1]));
    }
    return out;
}

double halfwayRatio(const std::vector<float>& activation, double fps,
                    const std::vector<double>& beats) {
    double on = 0, halfway = 0;
    for (size_t i = 0; i + 1 < beats.size(); ++i) {
        on += envelopeNear(activation, fps, beats[i]);
        halfway += envelopeNear(activation, fps, 0.5 * (beats[i] + beats[i + 1]));
    }
    return on > 0 ? halfway / on : 0.0;
}

std::vector<double> offTheSwing(const std::vector<double>& beats, const PhaseEvidence& e) {
    if (beats.size() < 2) return beats;
    const auto moved = [&](double fraction) {
        std::vector<double> out(beats);
        for (size_t i = 0; i < out.size(); ++i) {
            const size_t j = std::min(i, beats.size() - 2);
            out[i] += fraction * (beats[j + 1] - beats[j]);
        }
        return out;
    };
    const auto drums = [&](const std::vector<double>& grid) {
        double sum = 0;
        for (double t : grid)
            sum += envelopeNear(e.kick, e.fps, t) + envelopeNear(e.snare, e.fps, t);
        return sum;
    };
    const double on = drums(beats);
    std::vector<double> best = beats;
    double bestDrums = kSwingEvidence * on;
    for (double fraction : {1.0 / 3, 2.0 / 3}) {
        std::vector<double> grid = moved(fraction);
        const double heard = drums(grid);
        if (heard > bestDrums) best = std::move(grid), bestDrums = heard;
    }
    return best;
}

double barContrast(const std::vector<double>& beats, int beatsPerBar, const PhaseEvidence& e) {
    if (beats.size() < size_t(2 * beatsPerBar)) return 0;
    const double beat = (beats.back() - beats.front()) / double(beats.size() - 1);
    std::vector<double> kick, change;
    for (double t : beats) {
        kick.push_back(envelopeNear(e.kick, e.fps, t));
        change.push_back(harmonyChange(e, t, 2 * beat) + harmonyChange(e, t, beatsPerBar * beat));
    }
    const auto standardise = [](std::vector<double>& v, double floor) {
        double sum = 0, squares = 0;
        for (double x : v)
            sum += x, squares += x * x;
        const double n = double(v.size()), mean = sum / n;
        const double sd = std::max(floor, std::sqrt(std::max(0.0, squares / n - mean * mean)));
        for (double& x : v)
            x = sd > 0 ? (x - mean) / sd : 0.0;
    };
    standardise(kick, 0);
    standardise(change, kLeastChangeSpread);
    double best = -1e300;
    for (size_t p = 0; p < size_t(beatsPerBar); ++p) {
        double sum = 0;
        size_t count = 0;
        for (size_t i = p; i < beats.size(); i += size_t(beatsPerBar), ++count)
            sum += kick[i] + kChordsForMetre * change[i];
        best = std::max(best, sum / double(count));
    }
    return best;
}

PhasedBeats phaseBars(const std::vector<double>& beats, int beatsPerBar, const PhaseEvidence& e) {
    std::vector<double> halves = withHalfBeats(beats);
    // One half beat more at each end: a grid on the "and" moved onto the beat keeps its
    // first and last beats.
    if (halves.size() > 1) {
        const double first = 2 * halves[0] - halves[1];
        const double last = 2 * halves.back() - halves[halves.size() - 2];
        if (first >= 0) halves.insert(halves.begin(), first);
        halves.push_back(last);
    }
    const size_t slots = size_t(2 * beatsPerBar), blocks = halves.size() / slots;
    PhasedBeats out;
    if (blocks == 0) {
        out.beats = beats;
        return out;
    }
    // The chords change on the one against the half bar and the bar before it.
    const double beat =
        beats.size() > 1 ? (beats.back() - beats.front()) / double(beats.size() - 1) : 0;
    std::vector<double> harmony;
    double sum = 0, squares = 0;
    for (double t : halves) {
        harmony.push_back(harmonyChange(e, t, 2 * beat) + harmonyChange(e, t, beatsPerBar * beat));
        sum += harmony.back();
        squares += harmony.back() * harmony.back();
    }
    const double n = double(halves.size()), mean = sum / n;
    const double spread =
        std::max(kLeastChangeSpread, std::sqrt(std::max(0.0, squares / n - mean * mean)));
    // Drums alone move the pitch classes a little (a mean change under kLeastChords): no chords
    // to read the bars from.
    for (double& h : harmony)
        h = mean < kLeastChords ? 0.0 : h / spread;
    std::vector<std::vector<double>> fit;
    for (size_t s = 0; s < blocks; ++s)
        fit.push_back(blockFit(halves, harmony, s, int(slots), e));
    const std::vector<int> choice = bestChoices(fit);
    for (size_t s = 0; s < blocks; ++s) {
        const size_t c = size_t(choice[s]);
        double others = 0;
        for (size_t j = c % 2; j < slots; j += 2)
            others += fit[s][j];
        out.oneness += fit[s][c] - others / double(beatsPerBar);
    }
    out.oneness /= double(blocks);
    // Each block keeps the half beats of its choice's parity; the last block's choice carries
    // on past the final whole block.
    for (size_t j = 0; j < halves.size(); ++j) {
        const size_t s = std::min(j / slots, blocks - 1);
        const size_t c = size_t(choice[s]);
        const long slot = long(j) - long(s * slots);
        if ((slot - long(c)) % 2 != 0) continue;
        if (slot >= 0 && size_t(slot) % slots == c)
            out.barStarts.push_back(int64_t(out.beats.size()));
        out.beats.push_back(halves[j]);
    }
    return out;
}

} // namespace render
