#pragma once
// A small convolutional network as a plain list of operators, read from our own
// compact model file (tools/netconv writes it from a .tflite). No GL here: the
// test reference and the GL runner both walk this list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fx::nn {

/// Operator kinds, one per operator of the source graph (activations stay separate).
enum class OpKind : uint8_t {
    Conv2d,          ///< weights O×k×k×I, bias O; stride 1 or 2
    DepthwiseConv2d, ///< weights k×k×C, bias C; multiplier 1
    Add,             ///< inputs[0] + inputs[1], same shape
    Mul,             ///< inputs[0] × inputs[1]; inputs[1] may be 1×1×C (broadcast over h, w)
    Relu,
    HardSwish,        ///< x · relu6(x + 3) / 6
    Logistic,         ///< 1 / (1 + e^−x)
    GlobalMean,       ///< mean over h and w: out 1×1×C
    ResizeBilinear,   ///< align_corners false, half-pixel centres, clamped at the edges
    TransposeConv2x2, ///< out[y][x] = bias + Σ_c in[y/2][x/2][c] · w[y%2][x%2][c]; O = 1
    Pad,              ///< zero border of (out.h − in.h) / 2 on every side; no weights
    Relu6             ///< min(max(x, 0), 6)
};

/// Height × width × channels of one tensor.
struct Shape {
    int h = 0, w = 0, c = 0;
};
inline bool operator==(const Shape& a, const Shape& b) {
    return a.h == b.h && a.w == b.w && a.c == b.c;
}
inline bool operator!=(const Shape& a, const Shape& b) {
    return !(a == b);
}

/// Tensor ids: 0 is the network's input picture, k + 1 is the output of ops[k].
constexpr int kNoTensor = -1;
constexpr int kInputTensor = 0;
inline int tensorOf(int opIndex) {
    return opIndex + 1;
}

struct NetOp {
    OpKind kind = OpKind::Relu;
    int inputs[2] = {kNoTensor, kNoTensor};
    Shape in; ///< shape of inputs[0]
    Shape out;
    int kernel = 1; ///< kh == kw for every convolution of the nets we run
    int stride = 1;
    bool samePadding = true;    ///< TF "SAME": pad before = total / 2, the odd pixel after
    std::vector<float> weights; ///< layouts as listed on OpKind
    std::vector<float> bias;
};

struct NetModel {
    Shape input; ///< RGB in [0, 1] before the input's affine map
    /// The net's own input units: the input pass feeds rgb · inputScale + inputOffset. Not
    /// in the model file: a net wanting other units than [0, 1] sets it after parsing.
    float inputScale[3] = {1, 1, 1};
    float inputOffset[3] = {0, 0, 0};
    std::vector<NetOp> ops; ///< in execution order; every input precedes its use
    int output = kNoTensor; ///< tensor id of the result (one channel)
};

/// Parses a model file; false with a message in `error` on any malformed or inconsistent data.
bool parseNetModel(const uint8_t* data, size_t size, NetModel& model, std::string& error);

/// Shape of a tensor id of `model` (the input for kInputTensor); all zero for an unknown id.
Shape tensorShape(const NetModel& model, int tensor);
/// Weights plus biases of every operator.
size_t parameterCount(const NetModel& model);
/// A short name for messages and listings ("Conv2d", ...).
const char* opKindName(OpKind kind);
/// Output size along one axis of a k×k convolution: TF "SAME" gives ceil(in / stride),
/// VALID (in − k) / stride + 1; 0 when VALID does not fit.
int convOutputSize(int in, int kernel, int stride, bool samePadding);
/// Zero padding before the first row or column under TF "SAME" (the odd pixel goes after).
int samePaddingBefore(int in, int out, int kernel, int stride);

} // namespace fx::nn
