/*
 * A double-precision reference evaluator for NetModel graphs. runAll starts a tensor list with the
 * input picture and appends one tensor per op in file order, so op k writes tensor k + 1, and each
 * op reads its operands from that list by index. runOp picks the helper for an op's kind:
 * convolutions, pointwise activations, broadcasting Add/Mul, global mean, bilinear resize, 2x2
 * transposed convolution, and the three extra kinds from PoseNetOps.h, which are tested before the
 * switch. Every helper builds a fresh output tensor. resizeToModel box-filters an RGBA picture
 * down to the model's input size and scales it to [0, 1].
 */
#include "nn/ReferenceNet.h"

#include "nn/PoseNetOps.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace refnet {
namespace {

using fx::nn::NetOp;
using fx::nn::OpKind;
using fx::nn::Shape;

/// Input value with zero padding outside the map.
double padded(const Tensor& t, int y, int x, int c) {
    // Any position outside the map reads as zero, which is how SAME padding and the borders are
    // done.
    if (y < 0 || x < 0 || y >= t.shape.h || x >= t.shape.w) return 0.0;
    return t.at(y, x, c);
}

// VALID convolutions start at the map's corner, so their offset is 0.
int padBefore(const NetOp& op, int in, int out) {
    return op.samePadding ? fx::nn::samePaddingBefore(in, out, op.kernel, op.stride) : 0;
}

Tensor conv2d(const NetOp& op, const Tensor& in) {
    Tensor out = zeros(op.out);
    const int k = op.kernel, inC = in.shape.c;
    const int top = padBefore(op, in.shape.h, op.out.h), left = padBefore(op, in.shape.w, op.out.w);
    // Output (y, x) reads input from (y·stride − top, x·stride − left), a k×k window.
    for (int y = 0; y < op.out.h; ++y)
        for (int x = 0; x < op.out.w; ++x)
            for (int o = 0; o < op.out.c; ++o) {
                double sum = op.bias[size_t(o)];
                // Weights are laid out as [output channel][ky][kx][input channel].
                for (int ky = 0; ky < k; ++ky)
                    for (int kx = 0; kx < k; ++kx)
                        for (int i = 0; i < inC; ++i)
                            sum +=
                                padded(in, y * op.stride + ky - top, x * op.stride + kx - left, i) *
                                op.weights[((size_t(o) * k + ky) * k + kx) * inC + i];
                out.at(y, x, o) = sum;
            }
    return out;
}

Tensor depthwise(const NetOp& op, const Tensor& in) {
    Tensor out = zeros(op.out);
    const int k = op.kernel, c = in.shape.c;
    const int top = padBefore(op, in.shape.h, op.out.h), left = padBefore(op, in.shape.w, op.out.w);
    for (int y = 0; y < op.out.h; ++y)
        for (int x = 0; x < op.out.w; ++x)
            for (int ch = 0; ch < c; ++ch) {
                double sum = op.bias[size_t(ch)];
                // One filter per channel, with weights laid out as [ky][kx][channel].
                for (int ky = 0; ky < k; ++ky)
                    for (int kx = 0; kx < k; ++kx)
                        sum += padded(in, y * op.stride + ky - top, x * op.stride + kx - left, ch) *
                               op.weights[(size_t(ky) * k + kx) * c + ch];
                out.at(y, x, ch) = sum;
            }
    return out;
}

template <typename F> Tensor pointwise(const Tensor& in, F f) {
    // Copies the tensor and maps each value in place; the shape is unchanged.
    Tensor out = in;
    for (double& x : out.v)
        x = f(x);
    return out;
}

Tensor binary(const NetOp& op, const Tensor& a, const Tensor& b) {
    Tensor out = a;
    // A 1x1 second operand with a different shape is broadcast across the map, as for the 1x1xC
    // gates; equal shapes combine element by element.
    const bool broadcast = b.shape.h == 1 && b.shape.w == 1 && a.shape != b.shape;
    for (int y = 0; y < a.shape.h; ++y)
        for (int x = 0; x < a.shape.w; ++x)
            for (int c = 0; c < a.shape.c; ++c) {
                const double other = broadcast ? b.at(0, 0, c) : b.at(y, x, c);
                double& r = out.at(y, x, c);
                // Any kind other than Add multiplies.
                r = op.kind == OpKind::Add ? r + other : r * other;
            }
    return out;
}

Tensor globalMean(const Tensor& in) {
    Tensor out = zeros({1, 1, in.shape.c});
    for (int y = 0; y < in.shape.h; ++y)
        for (int x = 0; x < in.shape.w; ++x)
            for (int c = 0; c < in.shape.c; ++c)
                out.at(0, 0, c) += in.at(y, x, c);
    for (double& v : out.v)
        v /= double(in.shape.h) * in.shape.w;
    return out;
}

/// Half-pixel source position of output index `o`, clamped to the input's first and last
/// sample, split into the lower index and the weight of the next one.
void sourcePosition(int o, int in, int out, int& lower, int& upper, double& frac) {
    // Example: input 4, output 8, o = 3 gives 3.5·0.5 − 0.5 = 1.25, so lower 1, upper 2, frac
    // 0.25; o = 7 clamps 3.25 to 3, and upper stays 3.
    const double s = std::clamp((o + 0.5) * double(in) / out - 0.5, 0.0, double(in - 1));
    lower = int(std::floor(s));
    upper = std::min(lower + 1, in - 1);
    frac = s - lower;
}

Tensor resizeBilinear(const NetOp& op, const Tensor& in) {
    Tensor out = zeros(op.out);
    for (int y = 0; y < op.out.h; ++y) {
        int y0, y1;
        double fy;
        sourcePosition(y, in.shape.h, op.out.h, y0, y1, fy);
        for (int x = 0; x < op.out.w; ++x) {
            int x0, x1;
            double fx;
            sourcePosition(x, in.shape.w, op.out.w, x0, x1, fx);
            for (int c = 0; c < in.shape.c; ++c) {
                const double top = in.at(y0, x0, c) * (1 - fx) + in.at(y0, x1, c) * fx;
                const double bottom = in.at(y1, x0, c) * (1 - fx) + in.at(y1, x1, c) * fx;
                out.at(y, x, c) = top * (1 - fy) + bottom * fy;
            }
        }
    }
    return out;
}

// Writes one output channel: each output pixel reads input pixel (y/2, x/2), picking tap (y%2)·2 +
// x%2, with weights laid out as [tap][input channel]; e.g. (3, 2) uses tap 2.
Tensor transposeConv2x2(const NetOp& op, const Tensor& in) {
    Tensor out = zeros(op.out);
    const int c = in.shape.c;
    for (int y = 0; y < op.out.h; ++y)
        for (int x = 0; x < op.out.w; ++x) {
            double sum = op.bias[0];
            const size_t tap = size_t((y % 2) * 2 + x % 2);
            for (int i = 0; i < c; ++i)
                sum += in.at(y / 2, x / 2, i) * op.weights[tap * c + i];
            out.at(y, x, 0) = sum;
        }
    return out;
}

/// Zero border of (out − in) / 2 pixels on every side.
Tensor pad(const NetOp& op, const Tensor& in) {
    Tensor out = zeros(op.out);
    // The border comes from the heights alone and is used on both axes.
    const int border = (op.out.h - in.shape.h) / 2;
    for (int y = 0; y < in.shape.h; ++y)
        for (int x = 0; x < in.shape.w; ++x)
            for (int c = 0; c < in.shape.c; ++c)
                out.at(y + border, x + border, c) = in.at(y, x, c);
    return out;
}

Tensor depthToSpace(const NetOp& op, const Tensor& in) {
    Tensor out = zeros(op.out);
    // Block size from the heights; e.g. b = 2 and out.c = 4 sends out(1, 0, c) to input channel
    // (1·2 + 0)·4 + c = 8 + c.
    const int b = op.out.h / in.shape.h;
    for (int y = 0; y < op.out.h; ++y)
        for (int x = 0; x < op.out.w; ++x)
            for (int c = 0; c < op.out.c; ++c)
                out.at(y, x, c) = in.at(y / b, x / b, ((y % b) * b + x % b) * op.out.c + c);
    return out;
}

double hardSwish(double x) {
    // Zero for x ≤ −3, x for x ≥ 3; e.g. x = −1 gives −1·2/6 = −1/3.
    return x * std::clamp(x + 3.0, 0.0, 6.0) / 6.0;
}
double logistic(double x) {
    return 1.0 / (1.0 + std::exp(-x));
}

/// Fraction of source cell [s, s + 1) inside the output cell's footprint [lo, hi).
double overlap(int s, double lo, double hi) {
    // Example: s = 2, lo = 1.5, hi = 2.25 gives min(2.25, 3) − max(1.5, 2) = 0.25.
    return std::max(0.0, std::min(hi, s + 1.0) - std::max(lo, double(s)));
}

} // namespace

Tensor zeros(Shape shape) {
    Tensor t;
    t.shape = shape;
    // Height × width × channels values, all zero.
    t.v.assign(size_t(shape.h) * size_t(shape.w) * size_t(shape.c), 0.0);
    return t;
}

Tensor runOp(const NetOp& op, const std::vector<Tensor>& tensors) {
    // vector::at throws std::out_of_range for an index outside the tensors made so far.
    const Tensor& in = tensors.at(size_t(op.inputs[0]));
    // These kinds are cast values outside the enum, so they are tested before the switch.
    if (op.kind == fx::nn::kOpPad) return pad(op, in);
    if (op.kind == fx::nn::kOpDepthToSpace) return depthToSpace(op, in);
    if (op.kind == fx::nn::kOpRelu6)
        return pointwise(in, [](double x) { return std::clamp(x, 0.0, 6.0); });
    switch (op.kind) {
    case OpKind::Conv2d:
        return conv2d(op, in);
    case OpKind::DepthwiseConv2d:
        return depthwise(op, in);
    case OpKind::Add:
    case OpKind::Mul:
        return binary(op, in, tensors.at(size_t(op.inputs[1])));
    case OpKind::Relu:
        return pointwise(in, [](double x) { return std::max(x, 0.0); });
    case OpKind::HardSwish:
        return pointwise(in, hardSwish);
    case OpKind::Logistic:
        return pointwise(in, logistic);
    case OpKind::GlobalMean:
        return globalMean(in);
    case OpKind::ResizeBilinear:
        return resizeBilinear(op, in);
    case OpKind::TransposeConv2x2:
        return transposeConv2x2(op, in);
    }
    // Reached only for a kind value that none of the checks above matched.
    throw std::invalid_argument("refnet: unknown op kind");
}

// Returns every tensor, input included, so tests can compare intermediate maps as well as the
// output.
std::vector<Tensor> runAll(const fx::nn::NetModel& m, const Tensor& inputRgb01) {
    if (inputRgb01.shape != m.input) throw std::invalid_argument("refnet: input shape differs");
    std::vector<Tensor> tensors;
    // Room for the input plus one tensor per op.
    tensors.reserve(m.ops.size() + 1);
    tensors.push_back(inputRgb01);
    for (const NetOp& op : m.ops)
        tensors.push_back(runOp(op, tensors));
    return tensors;
}

// Each output cell averages the source pixels its footprint covers, weighted by overlap; e.g. 256
// wide into 128 gives sx = 2, so each cell averages 2 columns. Alpha is never read.
Tensor resizeToModel(const uint8_t* rgba, int w, int h, Shape modelInput) {
    Tensor out = zeros({modelInput.h, modelInput.w, 3});
    const double sy = double(h) / modelInput.h, sx = double(w) / modelInput.w;
    for (int y = 0; y < modelInput.h; ++y) {
        const double y0 = y * sy, y1 = (y + 1) * sy;
        for (int x = 0; x < modelInput.w; ++x) {
            const double x0 = x * sx, x1 = (x + 1) * sx;
            double sum[3] = {0, 0, 0}, area = 0;
            // Bounded by the picture's height, so a footprint reaching past the last row reads
            // nothing beyond it.
            for (int py = int(y0); py < std::min(h, int(std::ceil(y1))); ++py) {
                const double wy = overlap(py, y0, y1);
                for (int px = int(x0); px < std::min(w, int(std::ceil(x1))); ++px) {
                    const double a = wy * overlap(px, x0, x1);
                    const uint8_t* p = rgba + (size_t(py) * size_t(w) + size_t(px)) * 4;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += a * p[c];
                    area += a;
                }
            }
            for (int c = 0; c < 3; ++c)
                out.at(y, x, c) = sum[c] / (area * 255.0);
        }
    }
    return out;
}

} // namespace refnet
