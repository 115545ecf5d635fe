// The double-precision reference on the operators MediaPipe's pose nets add (a zero border
// before VALID convolutions, ReLU6, depth-to-space), on hand-made graphs with values worked
// by hand.
#include "nn/ReferenceNet.h"

#include "nn/PoseNetOps.h"

#include <gtest/gtest.h>

namespace {

using fx::nn::NetModel;
using fx::nn::NetOp;
using fx::nn::OpKind;

/// 3×3×1 input → border of 1 (5×5) → 3×3 VALID stride-2 convolution (weights 0.5, bias −7)
/// → ReLU6. Each output sums one 2×2 corner of the input.
NetModel paddedConvRelu6() {
    NetModel m;
    m.input = {3, 3, 1};
    NetOp pad;
    pad.kind = fx::nn::kOpPad;
    pad.inputs[0] = fx::nn::kInputTensor;
    pad.in = m.input;
    pad.out = {5, 5, 1};
    NetOp conv;
    conv.kind = OpKind::Conv2d;
    conv.inputs[0] = fx::nn::tensorOf(0);
    conv.in = pad.out;
    conv.out = {2, 2, 1};
    conv.kernel = 3;
    conv.stride = 2;
    conv.samePadding = false;
    conv.weights.assign(9, 0.5f);
    conv.bias = {-7.0f};
    NetOp relu6;
    relu6.kind = fx::nn::kOpRelu6;
    relu6.inputs[0] = fx::nn::tensorOf(1);
    relu6.in = relu6.out = conv.out;
    m.ops = {pad, conv, relu6};
    m.output = fx::nn::tensorOf(2);
    return m;
}

TEST(PoseNetReference, BorderThenValidStrideTwoThenRelu6) {
    const NetModel m = paddedConvRelu6();
    refnet::Tensor in = refnet::zeros(m.input);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            in.at(y, x, 0) = 1 + 3 * y + x; // 1 2 3 / 4 5 6 / 7 8 9
    const std::vector<refnet::Tensor> all = refnet::runAll(m, in);
    const refnet::Tensor& padded = all[1];
    ASSERT_EQ(padded.shape, (fx::nn::Shape{5, 5, 1}));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool inside = y >= 1 && y <= 3 && x >= 1 && x <= 3;
            EXPECT_EQ(padded.at(y, x, 0), inside ? in.at(y - 1, x - 1, 0) : 0.0) << y << "," << x;
        }
    // Corner sums 12, 16, 24, 28 → ×0.5 − 7 → −1, 1, 5, 7 → clamped to [0, 6].
    const refnet::Tensor& out = all[3];
    ASSERT_EQ(out.shape, (fx::nn::Shape{2, 2, 1}));
    EXPECT_DOUBLE_EQ(all[2].at(0, 0, 0), -1.0);
    EXPECT_DOUBLE_EQ(all[2].at(1, 1, 0), 7.0);
    EXPECT_DOUBLE_EQ(out.at(0, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(out.at(0, 1, 0), 1.0);
    EXPECT_DOUBLE_EQ(out.at(1, 0, 0), 5.0);
    EXPECT_DOUBLE_EQ(out.at(1, 1, 0), 6.0);
}

TEST(PoseNetReference, DepthToSpaceSpreadsChannelGroupsOverBlocks) {
    // 1×2×8 → 2×4×2: each input pixel's 8 channels become a 2×2 block of 2 channels.
    NetModel m;
    m.input = {1, 2, 8};
    NetOp d2s;
    d2s.kind = fx::nn::kOpDepthToSpace;
    d2s.inputs[0] = fx::nn::kInputTensor;
    d2s.in = m.input;
    d2s.out = {2, 4, 2};
    m.ops = {d2s};
    m.output = fx::nn::tensorOf(0);
    refnet::Tensor in = refnet::zeros(m.input);
    for (int x = 0; x < 2; ++x)
        for (int c = 0; c < 8; ++c)
            in.at(0, x, c) = 100 * x + c;
    const refnet::Tensor out = refnet::runAll(m, in)[1];
    ASSERT_EQ(out.shape, (fx::nn::Shape{2, 4, 2}));
    // Block position (dy, dx) takes channels ((dy · 2 + dx) · 2 + c).
    const double expected[2][4][2] = {{{0, 1}, {2, 3}, {100, 101}, {102, 103}},
                                      {{4, 5}, {6, 7}, {104, 105}, {106, 107}}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ(out.at(y, x, c), expected[y][x][c]) << y << "," << x << "," << c;
}

} // namespace
