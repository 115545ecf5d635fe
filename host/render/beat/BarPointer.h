#pragma once
// Beats and downbeats from frame-wise activations by a bar-pointer hidden Markov model: the
// hidden state is the tempo (frames a beat) and the position in the bar; the position moves
// one frame a frame, the tempo may change only where a beat starts, and the first sixteenth
// of each beat is where the activations say "beat" (of the first beat: "downbeat").
// Viterbi finds the one path. Plain functions over numbers.
#include <functional>
#include <vector>

namespace render {

struct BarPointerSettings {
    double fps = 50;
    double slowestBpm = 55, fastestBpm = 215;
    double tempoChange = 100; // lambda: a beat's tempo step costs exp(-lambda |ratio - 1|)
    int beatShare = 16;       // the first 1/beatShare of each beat reads as a beat
    // Log weight added each time a beat starts at a tempo (bpm): a listener's preference.
    std::function<double(double)> tempoWeight;
};

struct BarPath {
    std::vector<double> beats;  // seconds
    std::vector<int> beatInBar; // 0 is the downbeat
    int beatsPerBar = 4;
    double logLikelihood = -1e300;
};

/// The most likely path through bars of `beatsPerBar` beats. `beat` and `downbeat` are per
/// frame: P(a beat that starts no bar), P(a beat that starts a bar). Each beat is placed on the
/// activation peak of its frames, to a fraction of a frame.
BarPath decodeBars(const std::vector<float>& beat, const std::vector<float>& downbeat,
                   int beatsPerBar, const BarPointerSettings& settings = {});

} // namespace render
