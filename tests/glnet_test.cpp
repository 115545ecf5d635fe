// The network run as GL fragment passes against the double-precision reference:
// small hand-built nets with random weights (every operator kind and every fold,
// odd sizes, channel counts that leave groups part-filled) and the embedded
// person nets on a photograph; plus what create, run and release do to GL.
#include "effect/person/EmbeddedPersonNet.h"
#include "fx/gl/FrameBracket.h"
#include "fx/gl/Gl.h"
#include "fx/gl/GlFunctions.h"
#include "fx/gl/GlTexture.h"
#include "fx/nn/GlNet.h"
#include "fx/nn/GlNetPlan.h"
#include "nn/ReferenceNet.h"
#include "support/PngFile.h"
#include "support/AllocationCounter.h"
#include "support/GlTest.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace fx::nn;
using blazonet::person::embeddedPersonNet;
using blazonet::person::ModelBytes;
using blazonet::person::PersonNet;

namespace {

// Builds a NetModel operator by operator; weights uniform in ±1/sqrt(fan-in).
class NetBuilder {
  public:
    // The seed fixes every weight, so the reference and the GL runner see the same numbers for a
    // given seed. The model starts with only its input shape; each builder call appends one
    // operator.
    NetBuilder(Shape input, unsigned seed) : rng_(seed) { model.input = input; }

    // Public so tests can edit it after building: input scale and offset, samePadding, or the
    // output tensor. Tensor ids follow shapeOf: tensor t is the output of ops[t − 1], and
    // kInputTensor is the input.
    NetModel model;

    // SAME-style sizing: the output is ceil(in / stride). For example, 7 rows at stride 2 give (7
    // + 1) / 2 = 4. A 3×3 kernel over 3 channels has fan-in 27, so weights lie within ±1/√27 ≈
    // ±0.19. Biases use fan-in 4, so they lie within ±0.5.
    int conv(int in, int channels, int kernel, int stride) {
        const Shape s = shapeOf(in);
        NetOp op = base(OpKind::Conv2d, in, {outSize(s.h, stride), outSize(s.w, stride), channels});
        op.kernel = kernel;
        op.stride = stride;
        op.weights = random(size_t(channels) * kernel * kernel * s.c, kernel * kernel * s.c);
        op.bias = random(channels, 4);
        return add(op);
    }
    // Keeps the channel count. Each channel has its own k×k taps, so the fan-in is k·k, not k·k·c
    // as in conv.
    int depthwise(int in, int kernel, int stride) {
        const Shape s = shapeOf(in);
        NetOp op =
            base(OpKind::DepthwiseConv2d, in, {outSize(s.h, stride), outSize(s.w, stride), s.c});
        op.kernel = kernel;
        op.stride = stride;
        op.weights = random(size_t(kernel) * kernel * s.c, kernel * kernel);
        op.bias = random(s.c, 4);
        return add(op);
    }
    // Activations and other per-element operators keep their input's shape.
    int unary(OpKind kind, int in) { return add(base(kind, in, shapeOf(in))); }
    // When the first operand is 1×1 (a gate vector), the result takes the second operand's shape
    // so the vector broadcasts over it. In every other case the first operand's shape wins.
    // Callers therefore put the gate second only when the first operand is a full map.
    int binary(OpKind kind, int a, int b) {
        NetOp op = base(kind, a, shapeOf(a).h == 1 && shapeOf(a).w == 1 ? shapeOf(b) : shapeOf(a));
        op.inputs[1] = b;
        return add(op);
    }
    // Reduces every pixel to one value per channel, giving a 1×1×c vector that gate() feeds into
    // 1×1 convolutions.
    int mean(int in) { return add(base(OpKind::GlobalMean, in, {1, 1, shapeOf(in).c})); }
    /// mean → 1×1 conv → relu → 1×1 conv → logistic, or one layer → logistic.
    int gate(int in, int hidden) {
        // The last conv goes back to the input's channel count, so Mul(in, gate) scales each
        // channel by one factor. With hidden = 0 the ReLU layer is left out.
        const int c = shapeOf(in).c;
        int t = mean(in);
        if (hidden > 0) t = unary(OpKind::Relu, conv(t, hidden, 1, 1));
        return unary(OpKind::Logistic, conv(t, c, 1, 1));
    }
    // Any target size is allowed, including ratios that are not whole numbers. The channel count
    // is kept.
    int resize(int in, int h, int w) {
        return add(base(OpKind::ResizeBilinear, in, {h, w, shapeOf(in).c}));
    }
    // Doubles height and width and produces one output channel. There are 2×2 taps per input
    // channel, which gives 4·c weights with fan-in c.
    int transposeConv(int in) {
        const Shape s = shapeOf(in);
        NetOp op = base(OpKind::TransposeConv2x2, in, {s.h * 2, s.w * 2, 1});
        op.weights = random(size_t(4) * s.c, s.c);
        op.bias = random(1, 4);
        return add(op);
    }
    /// A zero border and the VALID convolution it feeds (the pose nets' stride-2 pattern).
    int paddedConv(int in, int channels, int kernel, int stride, int border, bool depthwise) {
        // For a 16×16 input with border 1, the padded map is 18×18. A 3×3 kernel at stride 2 then
        // gives (18 − 3) / 2 + 1 = 8. A depthwise conv keeps s.c channels and has fan-in k·k; a
        // full conv has fan-in k·k·s.c.
        const Shape s = shapeOf(in);
        const int padded = add(base(OpKind::Pad, in, {s.h + 2 * border, s.w + 2 * border, s.c}));
        const Shape p = shapeOf(padded);
        const int c = depthwise ? s.c : channels;
        NetOp op = base(depthwise ? OpKind::DepthwiseConv2d : OpKind::Conv2d, padded,
                        {(p.h - kernel) / stride + 1, (p.w - kernel) / stride + 1, c});
        op.kernel = kernel;
        op.stride = stride;
        op.samePadding = false;
        const int taps = kernel * kernel * (depthwise ? 1 : s.c);
        op.weights = random(size_t(depthwise ? 1 : c) * kernel * kernel * s.c, taps);
        op.bias = random(c, 4);
        return add(op);
    }
    // The input tensor has no operator, so its shape comes from model.input. Every other shape
    // comes from its operator's out.
    Shape shapeOf(int tensor) const {
        return tensor == kInputTensor ? model.input : model.ops[tensor - 1].out;
    }

  private:
    // Ceiling division: in = 9, stride = 2 gives 5.
    static int outSize(int in, int stride) { return (in + stride - 1) / stride; }
    // Copies the input's shape into the operator alongside the output shape, so each NetOp carries
    // both shapes.
    NetOp base(OpKind kind, int in, Shape out) const {
        NetOp op;
        op.kind = kind;
        op.inputs[0] = in;
        op.in = shapeOf(in);
        op.out = out;
        return op;
    }
    // Clamps fan-in to at least 1 so the scale never divides by zero. Values are uniform in
    // ±1/√fanIn.
    std::vector<float> random(size_t n, int fanIn) {
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        const float scale = 1.0f / std::sqrt(float(std::max(fanIn, 1)));
        std::vector<float> v(n);
        for (float& x : v)
            x = d(rng_) * scale;
        return v;
    }
    // Each append makes the newest operator the model's output. The last operator built is
    // therefore the result, and any earlier branch that nothing reads stays a leaf.
    int add(const NetOp& op) {
        model.ops.push_back(op);
        model.output = tensorOf(int(model.ops.size()) - 1);
        return model.output;
    }
    std::mt19937 rng_;
};

// Every operator kind and every fold the runner makes, at the sizes given.
NetModel everyFoldNet(Shape input, unsigned seed) {
    // With input 7×9, the stride-2 stem gives 4×5×8 and the stride-2 depthwise gives 2×3×6.
    // Channel counts 6, 10 and 7 leave the last group of four part-filled.
    NetBuilder b(input, seed);
    const int stem = b.unary(OpKind::HardSwish, b.conv(kInputTensor, 8, 3, 2));
    const int t2 = b.unary(OpKind::Relu, b.conv(stem, 6, 1, 1));
    const int t3 = b.unary(OpKind::Relu, b.depthwise(t2, 5, 2));
    const int g1 = b.gate(t3, 3);
    const int t5 = b.conv(b.binary(OpKind::Mul, t3, g1), 10, 1, 1); // gate on the conv's input
    const int t6 = b.unary(OpKind::HardSwish, b.conv(t5, 20, 1, 1));
    const int t7 = b.unary(OpKind::HardSwish, b.depthwise(t6, 3, 1));
    const int g2 = b.gate(t7, 5);
    const int t9 = b.conv(b.binary(OpKind::Mul, t7, g2), 10, 1, 1);
    const int t10 = b.binary(OpKind::Add, t9, t5); // residual folded into the conv
    const int g3 = b.gate(t10, 0);                 // one-layer gate
    const int t12 = b.binary(OpKind::Mul, b.unary(OpKind::Relu, b.conv(t10, 10, 1, 1)), g3);
    // The stem's shape is where the upsampling branch lands. Adding stem and up needs equal
    // shapes, so the 1×1 conv runs on the resized t12 at that size.
    const Shape stemShape = b.shapeOf(stem);
    const int up = b.conv(b.resize(t12, stemShape.h, stemShape.w), 8, 1, 1); // conv before resize
    const int g4 = b.gate(b.binary(OpKind::Add, stem, up), 4);
    const int t17 = b.binary(OpKind::Add, b.binary(OpKind::Mul, stem, g4), up); // a·g + b
    const int t18 = b.unary(OpKind::Relu, b.conv(t17, 7, 1, 1));
    const int t20 = b.binary(OpKind::Add, t18, b.unary(OpKind::Relu, b.depthwise(t18, 3, 1)));
    const int g5 = b.gate(t20, 2);
    const int t21 = b.depthwise(b.binary(OpKind::Mul, t20, g5), 3, 1); // gate as its own pass
    // For a 7×9 input the stem is 4×5, so this resizes to 5×7. The transposed conv then doubles it
    // to a 10×14 single-channel result.
    const int big = b.resize(t21, stemShape.h + 1, stemShape.w + 2);   // resize alone, odd ratio
    const int relu = b.unary(OpKind::Relu, big);                       // activation alone
    const int sum = b.binary(OpKind::Add, big, relu);
    b.unary(OpKind::Logistic, b.transposeConv(sum));
    return b.model;
}

// What the finder net (MoveNet) adds: zero borders before VALID stride-2 convolutions, ReLU6,
// an input in −1…1, maps as results (its heads) rather than a transposed convolution, and
// convolutions over more input channels than one uniform block holds weights for (a 1×1 over
// 300 channels, a 3×3 over 40), split over their input.
NetModel poseFoldNet(Shape input, unsigned seed) {
    // Scale 2 and offset −1 move picture values from 0…1 to −1…1. The reference must get the same
    // mapping through inNetUnits.
    NetBuilder b(input, seed);
    b.model.inputScale[0] = b.model.inputScale[1] = b.model.inputScale[2] = 2.0f;
    b.model.inputOffset[0] = b.model.inputOffset[1] = b.model.inputOffset[2] = -1.0f;
    // A 16×16 input padded to 18×18 gives an 8×8 stem. The depthwise step then pads to 10×10 and
    // gives (10 − 3) / 2 + 1 = 4. For 13×19 the same steps give 7×10, then 4×5.
    const int stem = b.unary(OpKind::Relu6, b.paddedConv(kInputTensor, 8, 3, 2, 1, false));
    const int dw = b.unary(OpKind::Relu6, b.paddedConv(stem, 8, 3, 2, 1, true));
    const int wide = b.unary(OpKind::Relu6, b.conv(dw, 300, 1, 1));
    // The 1×1 conv reads all 300 channels of `wide`, more than one uniform block holds weights
    // for, so the runner has to split it over its input.
    const int project = b.binary(OpKind::Add, b.conv(wide, 8, 1, 1), dw); // residual: last part
    const int sum = b.unary(OpKind::Relu6, b.conv(b.conv(project, 40, 1, 1), 8, 3, 1));
    const Shape s = b.shapeOf(stem);
    // Resizes back to the stem's size and adds the stem, which needs both shapes equal.
    const int up = b.binary(OpKind::Add, b.resize(sum, s.h, s.w), stem);
    // Nothing reads this conv's output. Because add() moves the output on, the logistic head built
    // next becomes model.output and this stays a leaf.
    b.conv(up, 2, 3, 1); // a leaf head, as the finder's box heads
    b.unary(OpKind::Logistic, b.conv(up, 1, 1, 1));
    return b.model;
}

/// The picture in a net's own input units (the input pass's affine map).
refnet::Tensor inNetUnits(refnet::Tensor picture, const NetModel& model) {
    for (size_t i = 0; i < picture.v.size(); ++i)
        picture.v[i] = picture.v[i] * model.inputScale[i % 3] + model.inputOffset[i % 3];
    return picture;
}

// Uniform values in [0, 1). The tensor always has 3 channels, whatever shape.c says; only h and w
// are used.
refnet::Tensor randomPicture(Shape shape, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(0.0, 1.0);
    refnet::Tensor t = refnet::zeros({shape.h, shape.w, 3});
    for (double& v : t.v)
        v = d(rng);
    return t;
}

// The picture as an RGBA32F texture, bottom row first.
fx::GlTexture uploadPicture(const refnet::Tensor& picture) {
    // GL rows count from the bottom, so picture row y goes to texture row h − 1 − y. In a 7-row
    // picture, row 0 lands in texture row 6. Alpha stays 1 from the fill value.
    const Shape s = picture.shape;
    std::vector<float> rgba(size_t(s.w) * s.h * 4, 1.0f);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            for (int c = 0; c < 3; ++c)
                rgba[(size_t(s.h - 1 - y) * s.w + x) * 4 + c] = float(picture.at(y, x, c));
    fx::GlTexture texture;
    EXPECT_TRUE(texture.create(s.w, s.h, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE, rgba.data(),
                               GL_RGBA, GL_FLOAT, false));
    return texture;
}

// A stored tensor read back into reference layout (row 0 = top).
refnet::Tensor readTensor(const GlNet& net, int tensor) {
    // Three layouts are handled. Picture is a plain 2D texture read from its red channel, Map is
    // an array texture with one layer per group of four channels, and any other layout is read as
    // a one-row vector.
    const Shape s = net.plan.shapes[tensor];
    const TensorLayout layout = net.plan.layouts[tensor];
    refnet::Tensor out = refnet::zeros(s);
    if (layout == TensorLayout::Picture) {
        std::vector<float> red(size_t(s.w) * s.h);
        glBindTexture(GL_TEXTURE_2D, net.tensorTexture(tensor));
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, red.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                out.at(y, x, 0) = red[size_t(s.h - 1 - y) * s.w + x];
        return out;
    }
    // For the Map index, channel 5 at (y, x) sits in layer 5 / 4 = 1, component 5 % 4 = 1. Rows
    // are flipped back the other way only for Picture.
    const int groups = groupsOf(s.c);
    glBindTexture(GL_TEXTURE_2D_ARRAY, net.tensorTexture(tensor));
    // Maps may hold spare layers after the last group, vectors spare texels after it.
    GLint w = 0, h = 0, layers = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 0, GL_TEXTURE_DEPTH, &layers);
    if (layout == TensorLayout::Map) {
        EXPECT_EQ(w, s.w);
        EXPECT_EQ(h, s.h);
    } else {
        // A vector holds group g in texel g, component c % 4. Its flat index in a one-row texture
        // is therefore just c.
        EXPECT_GE(w, groups);
        EXPECT_EQ(h, 1);
    }
    EXPECT_GE(layers, layout == TensorLayout::Map ? groups : 1);
    // Reads the whole array, spare layers included. The size comes from the queried dimensions,
    // not the shape, so glGetTexImage never writes past the buffer.
    std::vector<float> texels(size_t(w) * h * layers * 4);
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            for (int c = 0; c < s.c; ++c) {
                const size_t at = layout == TensorLayout::Map
                                      ? ((size_t(c / 4) * h + y) * w + x) * 4 + c % 4
                                      : size_t(c);
                out.at(y, x, c) = texels[at];
            }
    return out;
}

struct Deviation {
    double maxError = 0; ///< largest |GL − reference|
    double scale = 1;    ///< max(1, largest |reference|)
};

// Iterates over the reference's size, so gl must hold at least as many values. Scale starts at 1,
// so a tolerance times scale acts as an absolute bound wherever the reference stays within ±1.
Deviation compare(const refnet::Tensor& gl, const refnet::Tensor& ref) {
    Deviation d;
    for (size_t i = 0; i < ref.v.size(); ++i) {
        d.maxError = std::max(d.maxError, std::abs(gl.v[i] - ref.v[i]));
        d.scale = std::max(d.scale, std::abs(ref.v[i]));
    }
    return d;
}

/// Compares every stored tensor before the result; returns how many were compared.
int expectStagesMatch(const GlNet& net, const std::vector<refnet::Tensor>& ref, double tolerance) {
    // Starts at 1 to skip the input. Unstored tensors (layout None) have no texture to read. The
    // output is left to each caller, which checks it with its own bound.
    int compared = 0;
    for (size_t t = 1; t < ref.size(); ++t) {
        if (net.plan.layouts[t] == TensorLayout::None || int(t) == net.plan.output) continue;
        const Deviation d = compare(readTensor(net, int(t)), ref[t]);
        EXPECT_LE(d.maxError, tolerance * d.scale)
            << "tensor " << t << " (" << ref[t].shape.h << "x" << ref[t].shape.w << "x"
            << ref[t].shape.c << "), reference magnitude " << d.scale;
        ++compared;
    }
    return compared;
}

/// Fraction of pixels on opposite sides of 0.5.
double maskDisagreement(const refnet::Tensor& a, const refnet::Tensor& b) {
    // Each value is classed by whether it is strictly above 0.5, so a value of exactly 0.5 falls
    // on the low side.
    size_t differ = 0;
    for (size_t i = 0; i < a.v.size(); ++i)
        differ += (a.v[i] > 0.5) != (b.v[i] > 0.5);
    return double(differ) / double(a.v.size());
}

int passesOf(const NetPlan& plan, PassKind kind) {
    // Counts planned passes of one kind.
    return int(std::count_if(plan.passes.begin(), plan.passes.end(),
                             [kind](const NetPass& p) { return p.kind == kind; }));
}

NetModel embedded(PersonNet which) {
    // Parses the bytes embedded for the chosen net. On failure the parser's error text is attached
    // to the failed expectation.
    const ModelBytes bytes = embeddedPersonNet(which);
    NetModel model;
    std::string error;
    EXPECT_TRUE(parseNetModel(bytes.data, bytes.size, model, error)) << error;
    return model;
}

// ---------------------------------------------------------------- plain logic

TEST(GlNetPlan, SamePaddingPutsTheOddPixelAfter) {
    // Every case fits total padding = (out − 1)·stride + kernel − in, with the smaller half placed
    // before. For example, 4 → 2 with k5 s2 gives 2 + 5 − 4 = 3, so 1 before. VALID convolutions
    // always return 0 here.
    struct Case {
        int in, out, kernel, stride;
        bool same;
        int before;
    } cases[] = {
        {144, 72, 3, 2, true, 0}, // total 1: all after
        {7, 4, 3, 2, true, 1},    // total 2
        {4, 2, 5, 2, true, 1},    // total 3: 1 before, 2 after
        {9, 9, 5, 1, true, 2},    {9, 9, 1, 1, true, 0}, {9, 7, 3, 1, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(padBefore(c.in, c.out, c.kernel, c.stride, c.same), c.before)
            << c.in << " -> " << c.out << " k" << c.kernel << " s" << c.stride;
}

TEST(GlNetPlan, EveryFoldIsMadeOnTheSmallNet) {
    // Plans the 7×9 net without any GL calls, so this test needs no context.
    const NetModel model = everyFoldNet({7, 9, 3}, 1);
    NetPlan plan;
    std::string error;
    ASSERT_TRUE(planNet(model, plan, error)) << error;
    // An activation folded into the op before it leaves that op's output unstored.
    for (size_t i = 0; i < model.ops.size(); ++i) {
        const NetOp& op = model.ops[i];
        const bool activation =
            op.kind == OpKind::Relu || op.kind == OpKind::HardSwish || op.kind == OpKind::Logistic;
        if (!activation || op.inputs[0] == kInputTensor) continue;
        const OpKind before = model.ops[op.inputs[0] - 1].kind;
        if (before == OpKind::Conv2d || before == OpKind::DepthwiseConv2d ||
            before == OpKind::TransposeConv2x2) {
            EXPECT_EQ(plan.layouts[op.inputs[0]], TensorLayout::None) << "operator " << i;
        }
    }
    // The expected counts follow everyFoldNet. Gates on conv inputs are t5 and t9, and the one
    // gate on a conv output is t12. The gated add is a·g + b at t17. There are five gate() calls,
    // each with one mean, which gives five Gate and five RowMean passes.
    int inputGates = 0, outputGates = 0, residuals = 0, gatedAdds = 0, upsamples = 0;
    for (const NetPass& p : plan.passes) {
        inputGates += p.kind == PassKind::Conv && p.inputGate != kNoTensor;
        outputGates += p.kind == PassKind::Conv && p.outputGate != kNoTensor;
        residuals +=
            (p.kind == PassKind::Conv || p.kind == PassKind::Depthwise) && p.residual != kNoTensor;
        gatedAdds +=
            p.kind == PassKind::Eltwise && p.inputGate != kNoTensor && p.residual != kNoTensor;
        upsamples += p.kind == PassKind::Eltwise && p.upsample;
    }
    EXPECT_EQ(inputGates, 2);
    EXPECT_EQ(outputGates, 1);
    EXPECT_EQ(residuals, 2); // conv + add, depthwise + add
    EXPECT_EQ(gatedAdds, 1);
    EXPECT_EQ(upsamples, 2); // after the moved conv, and the lone resize
    EXPECT_EQ(passesOf(plan, PassKind::Gate), 5);
    EXPECT_EQ(passesOf(plan, PassKind::RowMean), 5);
    EXPECT_EQ(passesOf(plan, PassKind::TransposeConv), 1);
    EXPECT_EQ(plan.layouts[model.output], TensorLayout::Picture);
}

TEST(GlNetPlan, RealNetsFoldEveryActivation) {
    // Both embedded person nets must plan without any stand-alone activation pass. Per level they
    // have one resize, one add and one gated add, three levels in all.
    for (PersonNet which : {PersonNet::Landscape, PersonNet::Square}) {
        const NetModel model = embedded(which);
        NetPlan plan;
        std::string error;
        ASSERT_TRUE(planNet(model, plan, error)) << error;
        for (const NetPass& p : plan.passes)
            EXPECT_FALSE(p.kind == PassKind::Eltwise && p.act != Activation::None && !p.upsample &&
                         p.residual == kNoTensor)
                << "an activation ran as its own pass";
        EXPECT_EQ(passesOf(plan, PassKind::Gate), 10);
        EXPECT_EQ(passesOf(plan, PassKind::Eltwise), 3 + 3 + 3)
            << "resize, add, gated add per level";
    }
}

TEST(GlNetPlan, UnsupportedGraphsAreRefusedWithAReason) {
    // Multiplies two full 5×5 maps. The planner refuses this, and its error must name operator 2,
    // the Mul.
    NetBuilder b({5, 5, 3}, 3);
    const int x = b.conv(kInputTensor, 4, 3, 1);
    const int y = b.conv(kInputTensor, 4, 3, 1);
    b.transposeConv(b.binary(OpKind::Mul, x, y)); // two full maps multiplied
    NetPlan plan;
    std::string error;
    EXPECT_FALSE(planNet(b.model, plan, error));
    EXPECT_NE(error.find("operator 2"), std::string::npos) << error;

    // The border feeds a convolution marked SAME, so the error must name operator 0 as the pad.
    NetBuilder c({5, 5, 3}, 3);
    c.paddedConv(kInputTensor, 4, 3, 1, 1, false);
    c.model.ops.back().samePadding = true; // a zero border before a SAME convolution
    EXPECT_FALSE(planNet(c.model, plan, error));
    EXPECT_NE(error.find("operator 0 (pad)"), std::string::npos) << error;

    // Only a non-empty reason is checked here.
    NetBuilder d({5, 5, 3}, 3);
    d.unary(OpKind::Relu, kInputTensor); // a result that is not stored: the input's relu
    d.model.output = kInputTensor;
    EXPECT_FALSE(planNet(d.model, plan, error));
    EXPECT_FALSE(error.empty());
}

// ---------------------------------------------------------------- on the GL context

class GlNetTest : public testsupport::GlTest {
  protected:
    /// One run inside a frame bracket, as the effect runs it; the bracket puts back what
    /// the host had.
    static void run(GlNet& net, uint32_t picture) {
        // Frame 0 is begun before the run and restore() is called after it, the order the effect
        // uses.
        fx::FrameBracket gl;
        gl.beginFrame(0);
        net.run(gl, picture);
        gl.restore();
    }
};

// fp16 intermediates: every stage within 1e-2 of the reference's magnitude (at least 1).
TEST_F(GlNetTest, SmallNetsMatchTheReferenceAtEveryStage) {
    // Odd and non-square sizes, so strides and resizes do not divide evenly.
    const struct {
        Shape input;
        unsigned seed;
    } cases[] = {{{7, 9, 3}, 1}, {{12, 10, 3}, 2}, {{5, 13, 3}, 3}};
    // One GlNet serves every case. create is called again for each new model with no release in
    // between.
    GlNet net;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.input.h << "x" << c.input.w << " seed " << c.seed);
        const NetModel model = everyFoldNet(c.input, c.seed);
        const refnet::Tensor picture = randomPicture(c.input, c.seed);
        const std::vector<refnet::Tensor> ref = refnet::runAll(model, picture);
        ASSERT_TRUE(net.create(model));
        fx::GlTexture input = uploadPicture(picture);
        run(net, input.id);
        EXPECT_EQ(testsupport::drainGlErrors(), 0u);
        // At least 15 intermediate tensors must be stored and compared, so a plan that stores
        // almost nothing cannot pass by default.
        EXPECT_GE(expectStagesMatch(net, ref, 1e-2), 15);
        EXPECT_EQ(testsupport::drainGlErrors(), 0u) << "after the read-back";
        const Deviation out = compare(readTensor(net, model.output), ref[model.output]);
        // The logistic output lies in 0…1, so it gets a tighter absolute bound than the
        // intermediate stages.
        EXPECT_LE(out.maxError, 5e-3) << "the probabilities";
        input.release();
    }
    net.release();
}

TEST_F(GlNetTest, PoseNetOperatorsMatchTheReferenceAtEveryStage) {
    const struct {
        Shape input;
        unsigned seed;
    } cases[] = {{{16, 16, 3}, 4}, {{13, 19, 3}, 5}, {{20, 10, 3}, 6}};
    GlNet net;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.input.h << "x" << c.input.w << " seed " << c.seed);
        const NetModel model = poseFoldNet(c.input, c.seed);
        const refnet::Tensor picture = randomPicture(c.input, c.seed);
        const std::vector<refnet::Tensor> ref = refnet::runAll(model, inNetUnits(picture, model));
        ASSERT_TRUE(net.create(model)) << net.error;
        // The model has eight convolutions, two of them after borders. The 1×1 over 300 channels
        // and the 3×3 over 40 each become two passes, giving 10. The four passes with inGroupCount
        // > 0 are the halves of those two splits.
        EXPECT_EQ(passesOf(net.plan, PassKind::Conv) + passesOf(net.plan, PassKind::Depthwise), 10)
            << "the borders fold into their convolutions, two split in two";
        EXPECT_EQ(std::count_if(net.plan.passes.begin(), net.plan.passes.end(),
                                [](const NetPass& p) { return p.inGroupCount > 0; }),
                  4);
        fx::GlTexture input = uploadPicture(picture);
        run(net, input.id);
        EXPECT_EQ(testsupport::drainGlErrors(), 0u);
        EXPECT_GE(expectStagesMatch(net, ref, 1e-2), 6);
        const Deviation out = compare(readTensor(net, model.output), ref[model.output]);
        EXPECT_LE(out.maxError, 5e-3) << "the result map";
        input.release();
    }
    net.release();
}

std::vector<unsigned char> loadPhoto(const char* name, int& w, int& h) {
    testsupport::PngPixels photo = testsupport::loadTestPhoto(name);
    w = photo.width;
    h = photo.height;
    return std::move(photo.rgba);
}

// fp16 through 136 operators: each stage within 3e-2 of its magnitude, the masks within 0.1 %.
TEST_F(GlNetTest, PersonNetsMatchTheReferenceOnAPhotograph) {
    // The photograph is resized to each net's own input by the reference helper, and that one
    // tensor feeds both runs.
    int w = 0, h = 0;
    const std::vector<unsigned char> photo = loadPhoto("astronaut.png", w, h);
    ASSERT_FALSE(photo.empty());
    for (PersonNet which : {PersonNet::Landscape, PersonNet::Square}) {
        SCOPED_TRACE(which == PersonNet::Landscape ? "landscape" : "square");
        const NetModel model = embedded(which);
        const refnet::Tensor picture = refnet::resizeToModel(photo.data(), w, h, model.input);
        const std::vector<refnet::Tensor> ref = refnet::runAll(model, picture);
        GlNet net;
        ASSERT_TRUE(net.create(model));
        fx::GlTexture input = uploadPicture(picture);
        run(net, input.id);
        EXPECT_EQ(testsupport::drainGlErrors(), 0u);
        // Stage-by-stage checks run only on the landscape net. The square net is checked only
        // through its mask.
        if (which == PersonNet::Landscape) {
            EXPECT_GE(expectStagesMatch(net, ref, 3e-2), 50);
        }
        const refnet::Tensor mask = readTensor(net, model.output);
        EXPECT_LE(maskDisagreement(mask, ref[model.output]), 0.001);
        const Deviation d = compare(mask, ref[model.output]);
        EXPECT_LE(d.maxError, 0.2);
        std::printf("mask: %.4f %% of pixels across 0.5, largest difference %.3f\n",
                    100.0 * maskDisagreement(mask, ref[model.output]), d.maxError);
        // Counts reference pixels above 0.5. If no more than 10 % are above, the net finds no
        // person and the comparison above means little.
        double person = 0;
        for (double v : ref[model.output].v)
            person += v > 0.5;
        EXPECT_GT(person / double(ref[model.output].v.size()), 0.1) << "the astronaut is found";
        input.release();
        net.release();
    }
}

// The finder (MoveNet's centre and box heads, 129 operators, fp16 throughout) on a photograph:
// its heads against the reference, and a run in slices over several brackets the same as a
// whole run, bit for bit.
TEST_F(GlNetTest, FinderHeadsMatchTheReferenceOnAPhotographWholeOrInSlices) {
    int w = 0, h = 0;
    const std::vector<unsigned char> photo = loadPhoto("astronaut.png", w, h);
    ASSERT_FALSE(photo.empty());
    // The finder is fed −1…1. Both the GL input pass and the reference get the same scale and
    // offset, so they agree on units.
    NetModel model = embedded(PersonNet::Finder);
    for (int c = 0; c < 3; ++c) {
        model.inputScale[c] = 2.0f;
        model.inputOffset[c] = -1.0f;
    }
    const refnet::Tensor picture = refnet::resizeToModel(photo.data(), w, h, model.input);
    const std::vector<refnet::Tensor> ref = refnet::runAll(model, inNetUnits(picture, model));
    GlNet net;
    // Its widest tensor takes a texture layer per four channels: a driver allowing fewer
    // layers (softpipe: 256) must refuse the net cleanly; the stage key then keeps its tiles.
    int widest = model.input.c;
    for (const NetOp& op : model.ops)
        widest = std::max(widest, op.out.c);
    GLint maxLayers = 0;
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &maxLayers);
    if ((widest + 3) / 4 > maxLayers) {
        EXPECT_FALSE(net.create(model));
        EXPECT_EQ(net.error, "could not make its tensor textures");
        EXPECT_TRUE(net.draws.empty());
        EXPECT_EQ(testsupport::drainGlErrors(), 0u);
        return;
    }
    ASSERT_TRUE(net.create(model)) << net.error;
    fx::GlTexture input = uploadPicture(picture);
    run(net, input.id);
    EXPECT_EQ(testsupport::drainGlErrors(), 0u);
    std::vector<int> leaves; // the box heads: outputs nothing reads
    // readers is indexed by tensor id, covering the input plus one entry per operator. Negative
    // ids mark unused input slots and are skipped. The two leaves are tensors nothing reads, other
    // than the output.
    std::vector<int> readers(model.ops.size() + 1, 0);
    for (const NetOp& op : model.ops)
        for (int in : op.inputs)
            if (in >= 0) ++readers[size_t(in)];
    for (size_t t = 1; t < readers.size(); ++t)
        if (readers[t] == 0 && int(t) != model.output) leaves.push_back(int(t));
    ASSERT_EQ(leaves.size(), 2u);
    const refnet::Tensor centre = readTensor(net, model.output);
    const Deviation dc = compare(centre, ref[model.output]);
    EXPECT_LE(dc.maxError, 0.03) << "centre scores";
    double peak = 0;
    for (double v : ref[model.output].v)
        peak = std::max(peak, v);
    EXPECT_GT(peak, 0.3) << "the astronaut is someone";
    // Keeps the whole-run heads as the baseline for the sliced run below: centre first, then the
    // leaves in order.
    std::vector<refnet::Tensor> heads = {centre};
    for (int leaf : leaves) {
        heads.push_back(readTensor(net, leaf));
        const Deviation d = compare(heads.back(), ref[size_t(leaf)]);
        EXPECT_LE(d.maxError, 0.05 * d.scale) << "box head " << leaf << ", magnitude " << d.scale;
    }
    std::printf("finder: centre peak %.3f, largest centre difference %.4f\n", peak, dc.maxError);

    // The same run in slices of about ten draws, each in its own bracket.
    for (size_t first = 0; first < net.draws.size(); first += 10) {
        fx::FrameBracket gl;
        gl.beginFrame(0);
        net.runDraws(gl, input.id, first, first + 10);
        gl.restore();
    }
    // The slices must give the same bits as the whole run, so the bound is exactly zero.
    EXPECT_EQ(compare(readTensor(net, model.output), heads[0]).maxError, 0.0);
    for (size_t i = 0; i < leaves.size(); ++i)
        EXPECT_EQ(compare(readTensor(net, leaves[i]), heads[i + 1]).maxError, 0.0);
    input.release();
    net.release();
}

// ---------------------------------------------------------------- GL objects and state

using IsName = GLboolean (*)(GLuint);
// Looks these entry points up by name at run time and calls them through a plain function pointer.
IsName isFunction(const char* name) {
    return reinterpret_cast<IsName>(fx::lookupGlFunction(name));
}

// A snapshot of the net's names, so their liveness can still be checked after release() clears the
// net's own fields.
struct Names {
    std::vector<GLuint> textures, framebuffers, programs;
    GLuint buffer = 0, vertexArray = 0;
};

Names namesOf(const GlNet& net) {
    Names n;
    // Zero texture ids are skipped so they don't count as objects.
    for (GLuint t : net.textures)
        if (t) n.textures.push_back(t);
    n.framebuffers = net.framebuffers;
    n.programs.assign(std::begin(net.programs.ids), std::end(net.programs.ids));
    n.buffer = net.weightBuffer;
    n.vertexArray = net.vertexArray;
    return n;
}

// glIs* returns true only for names that still exist. Zero program, buffer and vertex-array ids
// are skipped, so an empty slot adds nothing.
int aliveCount(const Names& n) {
    const IsName isFramebuffer = isFunction("glIsFramebuffer"),
                 isProgram = isFunction("glIsProgram"), isBuffer = isFunction("glIsBuffer"),
                 isVertexArray = isFunction("glIsVertexArray");
    int alive = 0;
    for (GLuint t : n.textures)
        alive += glIsTexture(t) == GL_TRUE;
    for (GLuint f : n.framebuffers)
        alive += isFramebuffer(f) == GL_TRUE;
    for (GLuint p : n.programs)
        alive += p && isProgram(p) == GL_TRUE;
    alive += n.buffer && isBuffer(n.buffer) == GL_TRUE;
    alive += n.vertexArray && isVertexArray(n.vertexArray) == GL_TRUE;
    return alive;
}

TEST_F(GlNetTest, ReleaseDeletesEveryObjectAndIsSafeTwice) {
    GlNet net;
    ASSERT_TRUE(net.create(everyFoldNet({7, 9, 3}, 4)));
    fx::GlTexture input = uploadPicture(randomPicture({7, 9, 3}, 4));
    run(net, input.id); // the bracket makes no program current after it
    const Names names = namesOf(net);
    // Expected live objects are every texture, one framebuffer per draw, kProgramCount programs,
    // plus the weight buffer and the vertex array.
    EXPECT_GT(names.textures.size(), 20u);
    EXPECT_EQ(names.framebuffers.size(), net.draws.size());
    EXPECT_EQ(aliveCount(names),
              int(names.textures.size() + names.framebuffers.size()) + kProgramCount + 2);
    net.release();
    EXPECT_EQ(aliveCount(names), 0);
    // A second release on an emptied net must raise no GL error, and the output texture id must
    // stay 0.
    net.release();
    EXPECT_EQ(net.outputTexture(), 0u);
    EXPECT_EQ(testsupport::drainGlErrors(), 0u);
    input.release();
}

// A shader that fails to compile: the call to compile number `gBreakAt` gets garbage.
int gCompileCalls = 0, gBreakAt = -1;
// The real entry points are saved here so the hooks can forward to them and the test can put them
// back.
PFNGLCOMPILESHADERPROC gRealCompile = nullptr;
std::vector<GLuint> gCreatedPrograms;
PFNGLCREATEPROGRAMPROC gRealCreateProgram = nullptr;

// Counting starts at 0. On call number gBreakAt the shader's source is swapped for invalid text
// before the real compile, so every call, broken or not, still reaches the driver and is counted.
void APIENTRY breakingCompile(GLuint shader) {
    if (gCompileCalls++ == gBreakAt) {
        const GLchar* broken = "#version 410 core\nthis is not GLSL;\n";
        glShaderSource(shader, 1, &broken, nullptr);
    }
    gRealCompile(shader);
}

// Records every program id created, so the test can check that none survive a failed create.
GLuint APIENTRY recordingCreateProgram() {
    const GLuint p = gRealCreateProgram();
    gCreatedPrograms.push_back(p);
    return p;
}

TEST_F(GlNetTest, FailedCreateLeavesNothingBehind) {
    const NetModel model = everyFoldNet({7, 9, 3}, 5);
    // kProgramCount + 1 compiles means one vertex stage plus kProgramCount fragment stages. So 0
    // breaks the vertex stage and kProgramCount breaks the last fragment stage.
    for (int breakAt :
         {0, 3, kProgramCount}) { // the vertex stage, a middle and the last fragment stage
        SCOPED_TRACE(breakAt);
        gCompileCalls = 0;
        gBreakAt = breakAt;
        gCreatedPrograms.clear();
        gRealCompile = fxgl_glCompileShader;
        gRealCreateProgram = fxgl_glCreateProgram;
        fxgl_glCompileShader = breakingCompile;
        fxgl_glCreateProgram = recordingCreateProgram;
        GlNet net;
        const bool created = net.create(model);
        // The real functions go back in right after create, before any expectation, so later GL
        // calls in this test use the driver directly.
        fxgl_glCompileShader = gRealCompile;
        fxgl_glCreateProgram = gRealCreateProgram;
        EXPECT_FALSE(created);
        EXPECT_EQ(gCompileCalls, kProgramCount + 1)
            << "every stage is compiled before any status is read";
        // A failed create must leave no textures, framebuffers, draws or weight buffer, and every
        // program it made must be deleted.
        EXPECT_TRUE(net.textures.empty() && net.framebuffers.empty() && net.draws.empty());
        EXPECT_EQ(net.weightBuffer, 0u);
        Names created_;
        created_.programs = gCreatedPrograms;
        EXPECT_EQ(aliveCount(created_), 0);
        EXPECT_EQ(testsupport::drainGlErrors(), 0u);
    }
    // A graph it cannot run fails before touching GL.
    NetBuilder b({5, 5, 3}, 3);
    // The same pad-before-SAME graph the planner refuses. Refusal must come before any GL call, so
    // no error is queued.
    b.paddedConv(kInputTensor, 4, 3, 1, 1, false);
    b.model.ops.back().samePadding = true;
    GlNet net;
    EXPECT_FALSE(net.create(b.model));
    EXPECT_EQ(testsupport::drainGlErrors(), 0u);
}

TEST_F(GlNetTest, CreateAndRunInABracketLeaveTheHostsBindings) {
    fx::GlTexture bound;
    // A host texture on unit 2, so the test can check that create and run leave the active unit
    // and its binding as they found them.
    ASSERT_TRUE(bound.create(2, 2, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE, nullptr, 0, 0, false));
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, bound.id);
    GLint before[4] = {};
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &before[0]);
    glGetIntegerv(GL_CURRENT_PROGRAM, &before[1]);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &before[2]);
    glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &before[3]);

    GlNet net;
    ASSERT_TRUE(net.create(everyFoldNet({7, 9, 3}, 6)));
    GLint after[4] = {}, unit = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &after[0]);
    glGetIntegerv(GL_CURRENT_PROGRAM, &after[1]);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &after[2]);
    glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &after[3]);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    EXPECT_EQ(unit, GL_TEXTURE2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(after[i], before[i]) << "binding " << i;

    // The host blends additively: the run turns that off through the bracket (the
    // probabilities stay those of a run without it), and the bracket puts it back.
    fx::GlTexture input = uploadPicture(randomPicture({7, 9, 3}, 6));
    run(net, input.id);
    // readTensor binds on whatever unit is active. Switching to unit 0 keeps it off the host's
    // binding on unit 2.
    glActiveTexture(GL_TEXTURE0); // the read-back binds on the active unit
    const refnet::Tensor plain = readTensor(net, net.plan.output);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, bound.id);
    // Additive blending is set up as host state. The second run must still give bit-identical
    // probabilities and leave blending enabled afterwards.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    run(net, input.id);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    EXPECT_EQ(unit, GL_TEXTURE2);
    // After the run, units 0 to 3 must hold no array texture, and only unit 2 holds a 2D texture,
    // the host's.
    for (int u = 0; u < 4; ++u) {
        GLint array = -1, texture2d = -1;
        glActiveTexture(GL_TEXTURE0 + u);
        glGetIntegerv(GL_TEXTURE_BINDING_2D_ARRAY, &array);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture2d);
        EXPECT_EQ(array, 0) << "unit " << u;
        EXPECT_EQ(GLuint(texture2d), u == 2 ? bound.id : 0u) << "unit " << u;
    }
    glActiveTexture(GL_TEXTURE0);
    GLint buffer = -1, program = -1, framebuffer = -1;
    glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &buffer);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(buffer, before[3]);
    EXPECT_EQ(program, before[1]);
    EXPECT_EQ(framebuffer, before[2]);
    EXPECT_EQ(testsupport::drainGlErrors(), 0u);
    // The host binding is cleared before the textures are released.
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(compare(readTensor(net, net.plan.output), plain).maxError, 0.0);
    net.release();
    input.release();
    bound.release();
}

TEST_F(GlNetTest, RunMakesNoHeapAllocationsOnceWarm) {
    const NetModel model = embedded(PersonNet::Landscape);
    GlNet net;
    ASSERT_TRUE(net.create(model));
    fx::GlTexture input = uploadPicture(randomPicture(model.input, 7));
    // The first two runs warm up, so allocations made by a first draw fall outside the count.
    // glFinish then drains them before counting starts.
    run(net, input.id); // the driver builds its shader variants here
    run(net, input.id);
    glFinish();
    testsupport::startCountingAllocations();
    run(net, input.id);
    const long allocations = testsupport::stopCountingAllocations();
    glFinish();
    // Only the third run is counted, and it must make no allocations.
    EXPECT_EQ(allocations, 0);
    net.release();
    input.release();
}

} // namespace
