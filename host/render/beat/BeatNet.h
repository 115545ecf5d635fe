#pragma once
// The learned beat and downbeat detector: per frame of NetFeatures, how likely a beat (not
// the first of its bar) and a downbeat start there. Three trained nets (BeatNet, CC BY 4.0,
// models/README.md) run on the CPU and are averaged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace render {

/// One net: Conv1d(1 -> 2, kernel 10) over the features, ReLU, max-pool 2, Linear(262 -> 150),
/// a two-layer LSTM of 150 cells, Linear(150 -> 3), softmax (beat, downbeat, none).
/// Matrices feeding a vector are kept transposed (input-major) so each product runs along rows.
struct BeatNetWeights {
    std::vector<float> conv, convBias;                          // 2 x 10, 2
    std::vector<float> inputT, inputBias;                       // 262 x 150, 150
    std::vector<float> gateInT[2], gateHiddenT[2], gateBias[2]; // 150 x 600 each, 600 (both biases)
    std::vector<float> output, outputBias;                      // 3 x 150, 3
};

/// Reads the "BBNT" weight file; false with a message when it is not one whole and intact.
bool parseBeatNets(const uint8_t* data, size_t size, std::vector<BeatNetWeights>& out,
                   std::string& error);

/// The weights built into the program, read once.
const std::vector<BeatNetWeights>& builtInBeatNets();

/// Per frame, the mean over the nets of P(beat that starts no bar) and P(downbeat).
struct BeatActivations {
    std::vector<float> beat, downbeat;
};

/// `features` holds frames of kNetFeatures values (NetFeatures.h), run through each net.
BeatActivations beatActivations(const std::vector<float>& features,
                                const std::vector<BeatNetWeights>& nets);

} // namespace render
