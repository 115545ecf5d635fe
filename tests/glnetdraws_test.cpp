// Lowering a plan to draws: the program a convolution runs, how its output groups split
// over draws, the input groups its weights are packed for, and the uniform-block budget.
#include "fx/nn/GlNetDraws.h"
#include "fx/nn/GlNetWeights.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace fx::nn;

// Sets only the kind, the first input and the two shapes; convNet fills kernel, weights and bias
// itself where an op needs them.
NetOp opOf(OpKind kind, int input, Shape in, Shape out) {
    NetOp op;
    op.kind = kind;
    op.inputs[0] = input;
    op.in = in;
    op.out = out;
    return op;
}

// input 8×8×inChannels → k×k convolution → (logistic) → 2×2 transposed convolution.
NetModel convNet(int inChannels, int kernel, int outChannels, bool logistic) {
    NetModel model;
    model.input = {8, 8, inChannels};
    // The convolution keeps the 8×8 size and only changes the channel count; channels go in groups
    // of four, so 48 output channels make the 12 groups the cases split.
    NetOp conv = opOf(OpKind::Conv2d, kInputTensor, model.input, {8, 8, outChannels});
    conv.kernel = kernel;
    // One weight per output channel, tap and input channel, all 0.5: 48 × 1 × 1 × 16 = 768 for the
    // first case.
    conv.weights.assign(size_t(outChannels) * kernel * kernel * inChannels, 0.5f);
    // Every bias is 0.25, so the split test can tell a draw that adds the bias from one that adds
    // 0.
    conv.bias.assign(outChannels, 0.25f);
    model.ops.push_back(conv);
    if (logistic) model.ops.push_back(opOf(OpKind::Logistic, tensorOf(0), conv.out, conv.out));
    // The upsampling reads whichever op came last: the logistic when present, otherwise the
    // convolution. Either way it sees conv.out channels.
    NetOp up =
        opOf(OpKind::TransposeConv2x2, tensorOf(int(model.ops.size()) - 1), conv.out, {16, 16, 1});
    up.weights.assign(size_t(4) * outChannels, 0.5f);
    up.bias.assign(1, 0.0f);
    model.ops.push_back(up);
    model.output = tensorOf(int(model.ops.size()) - 1);
    return model;
}

TEST(GlNetDraws, ConvolutionsPickTheirProgramAndSplitTheirGroups) {
    struct Case {
        const char* name;
        int inChannels, kernel, outChannels;
        bool logistic;
        int program;
        std::vector<int> groupsPerDraw; // outGroups of each draw, in order
        int packedInGroups;
    };
    // 16 inputs make 4 groups and 48 outputs make 12, which a 1×1 program splits 8 then 4 and a
    // 3×3 one 4, 4, 4; with 20 inputs the draws expect weights packed for 8 input groups.
    const Case cases[] = {
        {"plain 1x1", 16, 1, 48, false, kPointwiseProgram, {8, 4}, 4},
        {"plain 1x1, input padded to 4 layers", 20, 1, 48, false, kPointwiseProgram, {8, 4}, 8},
        {"1x1 with logistic: wide", 16, 1, 48, true, kWideConvProgram, {8, 4}, 4},
        {"3x3, 8 groups overflow a block", 16, 3, 48, false, int(PassKind::Conv), {4, 4, 4}, 4},
        {"3x3, one draw", 16, 3, 16, false, int(PassKind::Conv), {4}, 4},
        {"1x1 with logistic, one group", 16, 1, 4, true, int(PassKind::Conv), {1}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NetModel model = convNet(c.inChannels, c.kernel, c.outChannels, c.logistic);
        NetPlan plan;
        std::string error;
        ASSERT_TRUE(planNet(model, plan, error)) << error;
        LoweredNet lowered;
        // 64 floats is 256 bytes, the step every draw's weight offset, a byte offset, must be a
        // multiple of.
        lowered.weights.alignFloats = 64;
        ASSERT_TRUE(lowerPlan(plan, model, lowered, error)) << error;

        std::vector<int> groups;
        // first is the group the next draw must start at; lastWeights starts below any offset, so
        // a first draw at offset 0 passes the increasing check.
        int first = 0, lastWeights = -1;
        for (const GlNetDraw& d : lowered.draws) {
            if (d.kind != PassKind::Conv) continue;
            EXPECT_EQ(d.program, c.program);
            EXPECT_EQ(d.inGroups, c.packedInGroups);
            EXPECT_EQ(d.firstGroup, first);
            EXPECT_EQ(d.weights % (64 * 4), 0) << "weights at an aligned offset";
            EXPECT_GT(d.weights, lastWeights) << "each draw has weights of its own";
            EXPECT_EQ(d.bias, first) << "biases follow the groups";
            groups.push_back(d.outGroups);
            first += d.outGroups;
            lastWeights = d.weights;
        }
        EXPECT_EQ(groups, c.groupsPerDraw);
        // Compares bytes with bytes: the packed floats must reach a whole block past the last
        // draw's offset, so binding kBlockBytes there stays inside the data.
        EXPECT_GE(lowered.weights.data.size() * sizeof(float),
                  size_t(lastWeights) + size_t(kBlockBytes))
            << "a whole block can be bound at the last offset";
    }
}

// 8 input groups × 9 taps × 4 output groups overflow a block: the plan splits the convolution
// over its input (7 groups, then 1), the later part adding the first's sum and no bias again.
TEST(GlNetDraws, AConvolutionTooWideForABlockIsSplitOverItsInput) {
    // 32 input channels are 8 groups and 16 outputs are 4 groups, with 3×3 taps and the logistic
    // carried by the last part.
    const NetModel model = convNet(32, 3, 16, true);
    NetPlan plan;
    std::string error;
    ASSERT_TRUE(planNet(model, plan, error)) << error;
    std::vector<const NetPass*> parts;
    for (const NetPass& p : plan.passes)
        if (p.kind == PassKind::Conv) parts.push_back(&p);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]->firstInGroup, 0);
    EXPECT_EQ(parts[0]->inGroupCount, 7);
    EXPECT_EQ(parts[0]->act, Activation::None) << "the sum so far, not activated";
    EXPECT_EQ(parts[1]->firstInGroup, 7);
    EXPECT_EQ(parts[1]->inGroupCount, 1);
    EXPECT_EQ(parts[1]->partial, parts[0]->output);
    EXPECT_EQ(parts[1]->act, Activation::Logistic) << "the last part activates";
    LoweredNet lowered;
    ASSERT_TRUE(lowerPlan(plan, model, lowered, error)) << error;
    for (const GlNetDraw& d : lowered.draws) {
        if (d.kind != PassKind::Conv) continue;
        // Each draw holds input groups × 9 taps × 4 output groups × 4 vec4s per pair of groups;
        // the first part needs 7 × 9 × 4 × 4 = 1008.
        EXPECT_LE(d.inGroups * 9 * 4 * 4, kBlockVec4s);
        // Accumulation is on exactly for parts that start past input group 0.
        EXPECT_EQ((d.flags & kFlagAccumulate) != 0, d.firstInGroup > 0);
        // Biases are stored four floats per group, so this reads the first channel of the draw's
        // first group.
        const float bias = lowered.biases[size_t(d.bias) * 4];
        EXPECT_EQ(bias, d.firstInGroup > 0 ? 0.0f : 0.25f) << "the bias once";
    }
}

} // namespace
