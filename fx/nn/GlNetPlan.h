#pragma once
// How a NetModel runs as fragment passes: which operators fold into one pass
// (activations, per-channel gates, residual adds, a 1×1 convolution moved before
// the resize that feeds it) and where every tensor lives. No GL here.
#include <string>
#include <vector>

#include "fx/nn/NetModel.h"

namespace fx::nn {

/// Activation applied in a pass; the values are the shaders' `uAct` codes (the ACT_* defines).
enum class Activation : int { None = 0, Relu = 1, HardSwish = 2, Logistic = 3, Relu6 = 4 };

enum class PassKind : int {
    Input,        ///< the caller's picture into the first tensor, top row first
    Conv,         ///< k×k convolution, any stride
    Depthwise,    ///< k×k depthwise convolution, any stride
    RowMean,      ///< mean of every row: the first half of a global mean
    Gate,         ///< mean of the row means, one or two fully connected layers
    Eltwise,      ///< act(A · gate + B), A optionally resized bilinearly
    TransposeConv ///< 2×2 stride 2, one output channel, written bottom row first
};

/// How a tensor's texture is laid out.
enum class TensorLayout : int {
    None,   ///< folded into a pass, never stored
    Map,    ///< w × h, one array layer per 4 channels, row 0 = top row
    Rows,   ///< row means: x = channel group, y = row, one layer
    Vector, ///< 1×1×C: x = channel group, one row, one layer
    Picture ///< the one-channel result of a transposed convolution: a 2D texture, row 0 = bottom
};

struct NetPass {
    PassKind kind = PassKind::Conv;
    int op = -1;                ///< operator whose weights the pass applies; -1: none
    int op2 = -1;               ///< Gate: second fully connected layer, -1 for none
    int input = kNoTensor;      ///< tensor read (Gate: the row means)
    int inputGate = kNoTensor;  ///< Vector multiplying the input per channel
    int outputGate = kNoTensor; ///< Vector multiplying the activated result
    int residual = kNoTensor;   ///< Map added last
    Activation act = Activation::None;
    Activation act2 = Activation::None; ///< Gate: after the second layer
    bool upsample = false;              ///< Eltwise: input sampled bilinearly at output size
    int border = 0; ///< Conv, Depthwise: a zero border around the input folded in (VALID)
    /// Conv split over its input, each part within a uniform block: this part reads input
    /// groups [firstInGroup, firstInGroup + inGroupCount) (0: all) and adds `partial`, the
    /// sum of the parts before it, before its activation.
    int firstInGroup = 0, inGroupCount = 0;
    int partial = kNoTensor;
    int output = kNoTensor;
};

struct NetPlan {
    std::vector<NetPass> passes;       ///< in run order
    std::vector<Shape> shapes;         ///< every tensor id, model ones first, then the plan's own
    std::vector<TensorLayout> layouts; ///< per tensor id
    int output = kNoTensor;
};

/// Groups of 4 channels: array layers of a Map, texels of a Rows or Vector tensor.
inline int groupsOf(int channels) {
    return (channels + 3) / 4;
}

/// Padding before the first row or column: TF "SAME" puts the odd pixel after.
int padBefore(int in, int out, int kernel, int stride, bool same);

/// Builds the pass list; false with a message naming the operator it cannot run.
bool planNet(const NetModel& model, NetPlan& plan, std::string& error);

} // namespace fx::nn
