/*
 * Packs a NetOp's weights and biases into flat float arrays in the order the network shaders read
 * them from their uniform blocks, filling partial groups of 4 channels with zeros. Each pack
 * function appends to `out` without clearing it. Each *BlockVec4s function gives the size, in
 * vec4s, of the matching pack function's output, so a caller can check it against kBlockVec4s
 * before packing.
 */
#include "fx/nn/GlNetWeights.h"

#include "fx/nn/GlNetPlan.h"

namespace fx::nn {

namespace {

// Conv2d weights are O×k×k×I.
float convWeight(const NetOp& op, int o, int tap, int i) {
    // Channels past the real output or input count read 0, which pads the last partial group.
    if (o >= op.out.c || i >= op.in.c) return 0.0f;
    const int k2 = op.kernel * op.kernel;
    // Example: kernel 3, 8 inputs, o 1, tap 4, i 2 gives index (1·9 + 4)·8 + 2 = 106.
    return op.weights[(static_cast<size_t>(o) * k2 + tap) * op.in.c + i];
}

// One mat4, column-major: column c is input channel inGroup·4 + c.
void appendMat4(const NetOp& op, int outGroup, int tap, int inGroup, std::vector<float>& out) {
    // 16 floats, column c outer and row r inner, so float 4c + r is the weight from input channel
    // inGroup·4 + c to output channel outGroup·4 + r.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out.push_back(convWeight(op, outGroup * 4 + r, tap, inGroup * 4 + c));
}

} // namespace

void packConv(const NetOp& op, int firstGroup, int groups, int inGroups, std::vector<float>& out,
              int firstInGroup) {
    const int k2 = op.kernel * op.kernel;
    for (int g = firstInGroup; g < firstInGroup + inGroups; ++g)
        for (int tap = 0; tap < k2; ++tap)
            for (int j = 0; j < groups; ++j)
                appendMat4(op, firstGroup + j, tap, g, out);
}

void packDepthwise(const NetOp& op, int firstGroup, std::vector<float>& out) {
    const int k2 = op.kernel * op.kernel;
    for (int tap = 0; tap < k2; ++tap)
        for (int j = 0; j < kGroupsPerDraw; ++j)
            for (int r = 0; r < 4; ++r) {
                // Depthwise weights are k×k×C, so channel c of this tap sits at tap·C + c;
                // channels past C give 0.
                const int c = (firstGroup + j) * 4 + r;
                out.push_back(c < op.out.c ? op.weights[static_cast<size_t>(tap) * op.out.c + c]
                                           : 0.0f);
            }
}

void packDense(const NetOp& op, std::vector<float>& out) {
    const int outGroups = groupsOf(op.out.c);
    for (int g = 0; g < groupsOf(op.in.c); ++g)
        for (int o = 0; o < outGroups; ++o)
            appendMat4(op, o, 0, g, out);
}

void packTransposeConv(const NetOp& op, std::vector<float>& out) {
    for (int tap = 0; tap < 4; ++tap)
        for (int g = 0; g < groupsOf(op.in.c); ++g)
            for (int r = 0; r < 4; ++r) {
                // Weights are 4×C: tap·C + c, with zeros past the last input channel.
                const int c = g * 4 + r;
                out.push_back(c < op.in.c ? op.weights[static_cast<size_t>(tap) * op.in.c + c]
                                          : 0.0f);
            }
}

std::array<float, 4> groupBias(const NetOp& op, int group) {
    std::array<float, 4> b{};
    for (int r = 0; r < 4; ++r) {
        const size_t c = static_cast<size_t>(group) * 4 + r;
        // Channels past the end of the bias vector stay 0.
        if (c < op.bias.size()) b[r] = op.bias[c];
    }
    return b;
}

int convBlockVec4s(const NetOp& op, int groups, int inGroups) {
    // Each mat4 takes 4 vec4s; for example, kernel 3, 4 output groups and 2 input groups give
    // 2·9·4·4 = 288, within 1024.
    return inGroups * op.kernel * op.kernel * groups * 4;
}

int depthwiseBlockVec4s(const NetOp& op) {
    return op.kernel * op.kernel * kGroupsPerDraw;
}

int denseBlockVec4s(const NetOp& op) {
    return groupsOf(op.in.c) * groupsOf(op.out.c) * 4;
}

int transposeConvBlockVec4s(const NetOp& op) {
    return 4 * groupsOf(op.in.c);
}

} // namespace fx::nn
