/*
 * Loads the beat nets from a weight file and runs frames of features through each of them,
 * averaging their beat and downbeat probabilities. parseBeatNets checks the header and trailing
 * hash, then Reader pulls each net's tensors in a fixed order, and readNet transposes the matrices
 * so addProduct can walk them row by row. beatActivations turns every frame into 150 inputs, runs
 * both LSTM layers over the whole sequence in one shared buffer, then applies the output layer and
 * softmax per frame.
 */
#include "host/render/beat/BeatNet.h"

#include "host/render/beat/NetFeatures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace blazonet::beat::modeldata {
extern const unsigned char kBeatNet[];
extern const std::size_t kBeatNetSize;
} // namespace blazonet::beat::modeldata

namespace render {
namespace {

constexpr int kKernel = 10, kChannels = 2;
constexpr int kConvOut = kNetFeatures - kKernel + 1; // 263
// Pooling takes pairs and floor-divides, so of the 263 convolution outputs the last (index 262) is
// never pooled; both channels' pooled values, one channel after the other, make the 262 inputs of
// the first linear layer.
constexpr int kPooled = kConvOut / 2;                // 131
constexpr int kFlat = kChannels * kPooled;           // 262
constexpr int kCells = 150, kGates = 4 * kCells;

// Each byte is xored into the running value, which is then multiplied, wrapping modulo 2^32;
// parseBeatNets compares the result with the word stored at the end of the file.
uint32_t fnv1a(const uint8_t* data, size_t size) {
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 0x01000193u;
    return h;
}

// Reads little-endian words from the file, remembering the first thing that is missing.
struct Reader {
    const uint8_t* data;
    size_t size, at = 0;
    bool ok = true;
    uint32_t word() {
        // Once ok is false it stays false, so readNet can keep reading and the caller checks only
        // once at the end.
        if (at + 4 > size) return ok = false, 0;
        uint32_t v;
        std::memcpy(&v, data + at, 4);
        at += 4;
        return v;
    }
    std::vector<float> tensor(size_t count) {
        // A tensor is stored as its element count and then that many 4-byte floats; a count other
        // than the expected shape, or too few bytes, fails the read and yields an empty vector.
        if (word() != count || at + 4 * count > size) return ok = false, std::vector<float>{};
        std::vector<float> v(count);
        std::memcpy(v.data(), data + at, 4 * count);
        at += 4 * count;
        return v;
    }
};

std::vector<float> transposed(const std::vector<float>& m, size_t rows, size_t cols) {
    std::vector<float> t(m.size());
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < cols; ++c)
            t[c * rows + r] = m[r * cols + c];
    return t;
}

// The order of reads is one net's layout in the file: convolution, first linear layer, then per
// LSTM layer the input weights, hidden weights and two bias vectors, then the output layer.
BeatNetWeights readNet(Reader& in) {
    BeatNetWeights w;
    w.conv = in.tensor(kChannels * kKernel);
    w.convBias = in.tensor(kChannels);
    w.inputT = transposed(in.tensor(size_t(kCells) * kFlat), kCells, kFlat);
    w.inputBias = in.tensor(kCells);
    for (int layer = 0; layer < 2; ++layer) {
        w.gateInT[layer] = transposed(in.tensor(size_t(kGates) * kCells), kGates, kCells);
        w.gateHiddenT[layer] = transposed(in.tensor(size_t(kGates) * kCells), kGates, kCells);
        w.gateBias[layer] = in.tensor(kGates);
        const std::vector<float> second = in.tensor(kGates);
        // The two stored gate biases only ever appear added together in a gate sum, so they are
        // kept as one.
        for (size_t i = 0; i < second.size() && i < w.gateBias[layer].size(); ++i)
            w.gateBias[layer][i] += second[i];
    }
    w.output = in.tensor(3 * kCells);
    w.outputBias = in.tensor(3);
    return w;
}

float sigmoid(float x) {
    return 1.0f / (1.0f + std::exp(-x));
}

// out (n) += x (m) times the input-major matrix mt (m x n): runs along rows, so it vectorises.
template <int N> void addProduct(const float* mt, const float* x, int m, float* out) {
    for (int k = 0; k < m; ++k) {
        const float xk = x[k];
        const float* row = mt + size_t(k) * N;
        for (int j = 0; j < N; ++j)
            out[j] += row[j] * xk;
    }
}

// Convolution, ReLU, pooling and the first linear layer of one frame.
void frameInput(const BeatNetWeights& w, const float* f, float* out) {
    std::array<float, kFlat> pooled;
    for (int c = 0; c < kChannels; ++c) {
        const float* k = &w.conv[size_t(c) * kKernel];
        // Pooled value p takes the convolution outputs at 2p and 2p + 1, and starting the max at
        // zero applies ReLU to both in the same step.
        for (int p = 0; p < kPooled; ++p) {
            float best = 0; // ReLU before the max
            for (int o = 2 * p; o < 2 * p + 2; ++o) {
                float s = w.convBias[size_t(c)];
                for (int t = 0; t < kKernel; ++t)
                    s += k[t] * f[o + t];
                best = std::max(best, s);
            }
            pooled[size_t(c * kPooled + p)] = best;
        }
    }
    // addProduct only adds, so the bias is copied into the output row first.
    std::copy(w.inputBias.begin(), w.inputBias.end(), out);
    addProduct<kCells>(w.inputT.data(), pooled.data(), kFlat, out);
}

// One LSTM layer over every frame: `x` holds frames x kCells inputs, replaced by the outputs.
void lstmLayer(const BeatNetWeights& w, int layer, std::vector<float>& x, size_t frames) {
    // h and c start at zero on each call, so every net and every layer begins the sequence from a
    // blank state.
    std::vector<float> gates(kGates), h(kCells, 0.0f), c(kCells, 0.0f);
    for (size_t i = 0; i < frames; ++i) {
        float* io = &x[i * kCells];
        std::copy(w.gateBias[layer].begin(), w.gateBias[layer].end(), gates.begin());
        addProduct<kGates>(w.gateInT[layer].data(), io, kCells, gates.data());
        addProduct<kGates>(w.gateHiddenT[layer].data(), h.data(), kCells, gates.data());
        for (int j = 0; j < kCells; ++j) { // gate order: input, forget, cell, output
            const float in = sigmoid(gates[size_t(j)]), forget = sigmoid(gates[size_t(kCells + j)]);
            const float cell = std::tanh(gates[size_t(2 * kCells + j)]);
            const float out = sigmoid(gates[size_t(3 * kCells + j)]);
            c[size_t(j)] = forget * c[size_t(j)] + in * cell;
            h[size_t(j)] = out * std::tanh(c[size_t(j)]);
        }
        // Overwriting the input row is harmless: the gate sums above have already used it.
        std::copy(h.begin(), h.end(), io);
    }
}

} // namespace

bool parseBeatNets(const uint8_t* data, size_t size, std::vector<BeatNetWeights>& out,
                   std::string& error) {
    // The file is the 4-byte tag, a version word, a net count, the nets, and a 4-byte hash of
    // everything before it, so 16 bytes is the least that holds header and hash.
    if (size < 16 || std::memcmp(data, "BBNT", 4) != 0) {
        error = "not a beat-net weight file";
        return false;
    }
    uint32_t stored;
    std::memcpy(&stored, data + size - 4, 4);
    if (fnv1a(data, size - 4) != stored) {
        error = "the beat-net weights are damaged (hash mismatch)";
        return false;
    }
    // Reading starts after the tag and stops before the hash.
    Reader in{data, size - 4, 4};
    const uint32_t version = in.word(), count = in.word();
    if (version != 1 || count == 0 || count > 16) {
        error = "unknown beat-net weight file version or count";
        return false;
    }
    std::vector<BeatNetWeights> nets;
    for (uint32_t n = 0; n < count && in.ok; ++n)
        nets.push_back(readNet(in));
    // Leftover bytes fail the check just as missing ones do; on any failure out is left untouched.
    if (!in.ok || in.at != in.size) {
        error = "the beat-net weights do not have the shapes of the net";
        return false;
    }
    out = std::move(nets);
    return true;
}

const std::vector<BeatNetWeights>& builtInBeatNets() {
    // The static is built once, on the first call; if the built-in file does not parse, the list
    // stays empty and beatActivations then gives zeros everywhere.
    static const std::vector<BeatNetWeights> nets = [] {
        std::vector<BeatNetWeights> n;
        std::string error;
        parseBeatNets(blazonet::beat::modeldata::kBeatNet, blazonet::beat::modeldata::kBeatNetSize,
                      n, error);
        return n;
    }();
    return nets;
}

BeatActivations beatActivations(const std::vector<float>& features,
                                const std::vector<BeatNetWeights>& nets) {
    const size_t frames = features.size() / kNetFeatures;
    BeatActivations a{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    // One buffer of frames x 150 serves every net in turn; values past the last whole frame of
    // features are ignored.
    std::vector<float> x(frames * kCells);
    for (const BeatNetWeights& w : nets) {
        for (size_t i = 0; i < frames; ++i)
            frameInput(w, &features[i * kNetFeatures], &x[i * kCells]);
        lstmLayer(w, 0, x, frames);
        lstmLayer(w, 1, x, frames);
        for (size_t i = 0; i < frames; ++i) {
            std::array<float, 3> logit;
            for (size_t k = 0; k < 3; ++k) {
                float s = w.outputBias[k];
                for (int j = 0; j < kCells; ++j)
                    s += w.output[k * kCells + size_t(j)] * x[i * kCells + size_t(j)];
                logit[k] = s;
            }
            // Subtracting the largest logit keeps exp from overflowing without changing the
            // softmax; the third class only adds to the sum.
            const float top = *std::max_element(logit.begin(), logit.end());
            float e[3], sum = 0;
            for (size_t k = 0; k < 3; ++k)
                sum += e[k] = std::exp(logit[k] - top);
            // Each net adds its probability divided by the net count: two nets giving 0.6 and 0.2
            // leave 0.4.
            a.beat[i] += e[0] / sum / float(nets.size());
            a.downbeat[i] += e[1] / sum / float(nets.size());
        }
    }
    return a;
}

} // namespace render
