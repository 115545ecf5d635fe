// The converter on small TFLite graphs built here: every operator kind maps to ours with the
// float16 bits kept, the file it writes reads back, and each unsupported operator or option
// is refused with a message naming the operator.
#include "densify.h"
#include "graph_mapping.h"
#include "model_writer.h"
#include "tflite_builder.h"
#include "tflite_model.h"

#include "tests/nn/PoseNetOps.h"
#include "fx/nn/NetModel.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace netconv;
using namespace netconv::testing;
using fx::nn::OpKind;

enum : int { kFloat32 = 0, kFloat16 = 1, kInt32 = 2 };

/// The test graph: every operator kind the converter maps, on a 4x4 RGB input.
struct TestGraph {
    GraphSpec g;
    int conv = 0, depthwise = 0, mean = 0, mul = 0, resize = 0, custom = 0; ///< operator indices
    int convWeights = 0; ///< tensor index of the conv's float16 weights

    int tensor(std::vector<int> shape, int type = kFloat32, std::vector<uint8_t> data = {}) {
        g.tensors.push_back({std::move(shape), type, std::move(data), ""});
        return int(g.tensors.size()) - 1;
    }
    int op(int code, std::vector<int> in, int out, int optionsType = 0,
           std::vector<FbField> options = {}) {
        g.operators.push_back(
            {code, "", std::move(in), {out}, optionsType, std::move(options), {}});
        return int(g.operators.size()) - 1;
    }
    /// A float16 constant behind a DEQUANTIZE, as the source models store weights.
    int weights(std::vector<int> shape, const std::vector<uint16_t>& values) {
        const int half = tensor(shape, kFloat16, halves(values));
        const int full = tensor(shape);
        op(kTfDequantize, {half}, full);
        return full;
    }

    TestGraph() {
        const int input = tensor({1, 4, 4, 3});
        std::vector<uint16_t> w(2 * 3 * 3 * 3);
        for (size_t i = 0; i < w.size(); ++i)
            w[i] = uint16_t(0x3C00 + i); // 1.0 and up
        const int cw = weights({2, 3, 3, 3}, w), cb = weights({2}, {0x3800, 0xB800});
        convWeights = int(g.tensors.size()) - 4;
        const int c = tensor({1, 2, 2, 2});
        conv = op(kTfConv2d, {input, cw, cb}, c, 1,
                  {FbBuilder::u8(0, 0), FbBuilder::i32(1, 2), FbBuilder::i32(2, 2)});
        const int hs = tensor({1, 2, 2, 2});
        op(kTfHardSwish, {c}, hs);
        const int dw = weights({1, 3, 3, 2}, std::vector<uint16_t>(18, 0x3400));
        const int db = weights({2}, {0, 0});
        const int d = tensor({1, 2, 2, 2});
        depthwise = op(kTfDepthwiseConv2d, {hs, dw, db}, d, 2,
                       {FbBuilder::u8(0, 0), FbBuilder::i32(1, 1), FbBuilder::i32(2, 1),
                        FbBuilder::i32(3, 1)});
        const int sum = tensor({1, 2, 2, 2});
        op(kTfAdd, {d, hs}, sum, 11, {});
        const int axes = tensor({2}, kInt32, int32s({1, 2}));
        const int m = tensor({1, 1, 1, 2});
        mean = op(kTfMean, {sum, axes}, m, 27, {FbBuilder::u8(0, 1)});
        const int gated = tensor({1, 2, 2, 2});
        mul = op(kTfMul, {m, sum}, gated, 21, {}); // vector first: the converter reorders
        const int size = tensor({2}, kInt32, int32s({4, 4}));
        const int up = tensor({1, 4, 4, 2});
        resize = op(kTfResizeBilinear, {gated, size}, up, 15, {FbBuilder::u8(3, 1)});
        const int tw = weights({1, 2, 2, 2}, {0x3C00, 0x4000, 0x4200, 0x4400, 0, 0, 0, 0});
        const int tb = weights({1}, {0x3C00});
        const int t = tensor({1, 8, 8, 1});
        custom = op(kTfCustom, {up, tw, tb}, t);
        g.operators.back().custom = "Convolution2DTransposeBias";
        g.operators.back().customOptions = int32s({1, 2, 2});
        const int out = tensor({1, 8, 8, 1});
        op(kTfLogistic, {t}, out);
        g.inputs = {input};
        g.outputs = {out};
    }
};

MappedNet convert(const GraphSpec& g) {
    return mapGraph(readTfModel(buildTfLite(g)));
}

TEST(Netconv, MapsEveryKindAndKeepsTheFloat16Bits) {
    TestGraph t;
    const MappedNet net = convert(t.g);
    std::vector<OpKind> kinds;
    for (const MappedOp& m : net.ops)
        kinds.push_back(m.op.kind);
    const std::vector<OpKind> expected = {
        OpKind::Conv2d,     OpKind::HardSwish, OpKind::DepthwiseConv2d, OpKind::Add,
        OpKind::GlobalMean, OpKind::Mul,       OpKind::ResizeBilinear,  OpKind::TransposeConv2x2,
        OpKind::Logistic};
    ASSERT_EQ(kinds, expected);
    EXPECT_EQ(net.input, (fx::nn::Shape{4, 4, 3}));
    EXPECT_EQ(net.output, fx::nn::tensorOf(8));

    const MappedOp& conv = net.ops[0];
    EXPECT_EQ(conv.op.kernel, 3);
    EXPECT_EQ(conv.op.stride, 2);
    EXPECT_TRUE(conv.op.samePadding);
    EXPECT_EQ(conv.op.out, (fx::nn::Shape{2, 2, 2}));
    ASSERT_EQ(conv.weights.size(), 54u);
    EXPECT_EQ(conv.weights[0], 0x3C00);
    EXPECT_EQ(conv.weights[53], 0x3C00 + 53);
    EXPECT_EQ(conv.bias, (std::vector<uint16_t>{0x3800, 0xB800}));
    // Mul: the full map first, the gate vector second.
    EXPECT_EQ(net.ops[5].op.inputs[0], fx::nn::tensorOf(3));
    EXPECT_EQ(net.ops[5].op.inputs[1], fx::nn::tensorOf(4));
    EXPECT_EQ(net.ops[6].op.out, (fx::nn::Shape{4, 4, 2}));
    EXPECT_EQ(net.ops[7].weights,
              (std::vector<uint16_t>{0x3C00, 0x4000, 0x4200, 0x4400, 0, 0, 0, 0}));
}

TEST(Netconv, WrittenFileReadsBackAndIsTheSameEveryTime) {
    TestGraph t;
    const std::vector<uint8_t> a = writeModel(convert(t.g));
    const std::vector<uint8_t> b = writeModel(convert(t.g));
    EXPECT_EQ(a, b);
    fx::nn::NetModel m;
    std::string error;
    ASSERT_TRUE(fx::nn::parseNetModel(a.data(), a.size(), m, error)) << error;
    ASSERT_EQ(m.ops.size(), 9u);
    EXPECT_EQ(m.ops[0].weights[0], 1.0f);
    EXPECT_EQ(m.ops[0].bias[1], -0.5f);
    EXPECT_EQ(m.ops[7].weights[3], 4.0f);
}

struct Refusal {
    const char* name;
    std::function<void(TestGraph&)> change;
    const char* message;
};

TEST(Netconv, RefusesWhatTheRuntimeDoesNotRunNamingTheOperator) {
    const auto convOption = [](int slot, int value, bool byte = false) {
        return [=](TestGraph& t) {
            auto& o = t.g.operators[size_t(t.conv)].options;
            o.push_back(byte ? FbBuilder::u8(slot, uint8_t(value)) : FbBuilder::i32(slot, value));
        };
    };
    const Refusal cases[] = {
        {"fused tanh", convOption(3, 4, true), "CONV_2D): fused activation 4"},
        {"dilation", convOption(4, 2), "CONV_2D): dilation"},
        {"unequal strides",
         [](TestGraph& t) { t.g.operators[size_t(t.conv)].options[2] = FbBuilder::i32(2, 1); },
         "CONV_2D): stride"},
        {"depth multiplier",
         [](TestGraph& t) { t.g.operators[size_t(t.depthwise)].options[3] = FbBuilder::i32(3, 2); },
         "DEPTHWISE_CONV_2D): depth multiplier 2"},
        {"align corners",
         [](TestGraph& t) {
             t.g.operators[size_t(t.resize)].options.push_back(FbBuilder::u8(2, 1));
         },
         "RESIZE_BILINEAR): align_corners"},
        {"no half-pixel centres",
         [](TestGraph& t) { t.g.operators[size_t(t.resize)].options.clear(); },
         "half_pixel_centers false"},
        {"mean over one axis",
         [](TestGraph& t) {
             t.g.tensors[size_t(t.g.operators[size_t(t.mean)].inputs[1])].data = int32s({1, 1});
         },
         "MEAN): MEAN must reduce axes 1 and 2"},
        {"mean without keep_dims",
         [](TestGraph& t) { t.g.operators[size_t(t.mean)].options.clear(); }, "keep dimensions"},
        {"other custom op", [](TestGraph& t) { t.g.operators[size_t(t.custom)].custom = "Foo"; },
         "CUSTOM:Foo): unsupported custom operator"},
        {"custom stride 1",
         [](TestGraph& t) {
             t.g.operators[size_t(t.custom)].customOptions = int32s({1, 1, 1});
         },
         "stride must be 2x2"},
        {"max pool", [](TestGraph& t) { t.g.operators[size_t(t.conv) + 1].code = 17; },
         "(builtin 17): operator not supported"},
        {"float32 weights",
         [](TestGraph& t) {
             auto& w = t.g.tensors[size_t(t.convWeights)];
             w.type = kFloat32;
             w.data.resize(w.data.size() * 2);
             t.g.operators[size_t(t.conv)].inputs[1] = t.convWeights;
         },
         "is not a float16 constant"},
        {"weights for 4 input channels",
         [](TestGraph& t) {
             auto& w = t.g.tensors[size_t(t.convWeights)];
             w.shape = {2, 3, 3, 4};
             w.data.resize(2 * 3 * 3 * 4 * 2);
         },
         "expected 2x3x3x3"},
        {"declared output shape differs",
         [](TestGraph& t) {
             t.g.tensors[size_t(t.g.operators[size_t(t.conv)].outputs[0])].shape = {1, 3, 3, 2};
         },
         "differs from ours"},
        {"two outputs", [](TestGraph& t) { t.g.outputs.push_back(0); }, "2 outputs: name the one"},
        {"pad channels",
         [](TestGraph& t) {
             const int in = t.g.operators[size_t(t.conv)].inputs[0];
             const int pads = t.tensor({4, 2}, kInt32, int32s({0, 0, 1, 1, 1, 1, 0, 1}));
             const int padded = t.tensor({1, 6, 6, 4});
             t.g.operators.insert(t.g.operators.begin() + t.conv,
                                  {kTfPad, "", {in, pads}, {padded}, 0, {}, {}});
             t.g.operators[size_t(t.conv) + 1].inputs[0] = padded;
         },
         "PAD): PAD may only add rows and columns"},
        {"pad one side",
         [](TestGraph& t) {
             const int in = t.g.operators[size_t(t.conv)].inputs[0];
             const int pads = t.tensor({4, 2}, kInt32, int32s({0, 0, 0, 1, 0, 1, 0, 0}));
             const int padded = t.tensor({1, 5, 5, 3});
             t.g.operators.insert(t.g.operators.begin() + t.conv,
                                  {kTfPad, "", {in, pads}, {padded}, 0, {}, {}});
             t.g.operators[size_t(t.conv) + 1].inputs[0] = padded;
         },
         "PAD): PAD must add the same border on every side"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        TestGraph t;
        c.change(t);
        try {
            convert(t.g);
            ADD_FAILURE() << "accepted";
        } catch (const ConvertError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

/// A body-mask-like graph: zero border, VALID stride-2 convolution with a fused ReLU6, an add
/// with a fused ReLU named "mask"; beside it a head the runtime cannot run ("landmarks").
GraphSpec bodyGraph() {
    TestGraph t;
    t.g = {};
    const int input = t.tensor({1, 6, 6, 3});
    const int pads = t.tensor({4, 2}, kInt32, int32s({0, 0, 1, 1, 1, 1, 0, 0}));
    const int padded = t.tensor({1, 8, 8, 3});
    t.op(kTfPad, {input, pads}, padded);
    const int w = t.weights({1, 3, 3, 3}, std::vector<uint16_t>(27, 0x3C00));
    const int b = t.weights({1}, {0x3800});
    const int c = t.tensor({1, 3, 3, 1});
    t.op(kTfConv2d, {padded, w, b}, c, 1,
         {FbBuilder::u8(0, 1), FbBuilder::i32(1, 2), FbBuilder::i32(2, 2), FbBuilder::u8(3, 3)});
    const int mask = t.tensor({1, 3, 3, 1});
    t.g.tensors[size_t(mask)].name = "mask";
    t.op(kTfAdd, {c, c}, mask, 11, {FbBuilder::u8(0, 1)});
    const int pooled = t.tensor({1, 3, 3, 3});
    t.op(17, {input}, pooled); // MAX_POOL_2D: only the landmark head uses it
    t.g.tensors[size_t(pooled)].name = "landmarks";
    t.g.inputs = {input};
    t.g.outputs = {pooled, mask};
    return t.g;
}

TEST(Netconv, NamedOutputTakesOnlyItsOwnOperatorsWithPadsAndFusedActivationsSplit) {
    const TfModel tf = readTfModel(buildTfLite(bodyGraph()));
    MapOptions options;
    options.output = "mask";
    options.logistic = true;
    const MappedNet net = mapGraph(tf, options);
    std::vector<OpKind> kinds;
    for (const MappedOp& m : net.ops)
        kinds.push_back(m.op.kind);
    const std::vector<OpKind> expected = {fx::nn::kOpPad, OpKind::Conv2d, fx::nn::kOpRelu6,
                                          OpKind::Add,    OpKind::Relu,   OpKind::Logistic};
    ASSERT_EQ(kinds, expected);
    EXPECT_EQ(net.ops[0].op.out, (fx::nn::Shape{8, 8, 3}));
    EXPECT_FALSE(net.ops[1].op.samePadding);
    EXPECT_EQ(net.ops[1].op.out, (fx::nn::Shape{3, 3, 1}));
    // Each activation reads its operator's result; later users read the activation's.
    EXPECT_EQ(net.ops[2].op.inputs[0], fx::nn::tensorOf(1));
    EXPECT_EQ(net.ops[3].op.inputs[0], fx::nn::tensorOf(2));
    EXPECT_EQ(net.ops[3].op.inputs[1], fx::nn::tensorOf(2));
    EXPECT_EQ(net.ops[4].op.inputs[0], fx::nn::tensorOf(3));
    EXPECT_EQ(net.ops[5].op.inputs[0], fx::nn::tensorOf(4));
    EXPECT_EQ(net.output, fx::nn::tensorOf(5));
    // In memory, with the weights widened and every input's shape filled in.
    const fx::nn::NetModel m = toNetModel(net);
    ASSERT_EQ(m.ops.size(), 6u);
    EXPECT_EQ(m.ops[1].in, (fx::nn::Shape{8, 8, 3}));
    EXPECT_EQ(m.ops[1].weights[26], 1.0f);
    EXPECT_EQ(m.ops[1].bias[0], 0.5f);
    EXPECT_EQ(m.output, net.output);

    // Without a name the two outputs are ambiguous; an unknown name and the head are refused.
    EXPECT_THROW(mapGraph(tf), ConvertError);
    options.output = "segment";
    EXPECT_THROW(mapGraph(tf, options), ConvertError);
    options.output = "landmarks";
    try {
        mapGraph(tf, options);
        ADD_FAILURE() << "the max pool head was accepted";
    } catch (const ConvertError& e) {
        EXPECT_NE(std::string(e.what()).find("(builtin 17): operator not supported"),
                  std::string::npos)
            << e.what();
    }
}

TEST(Netconv, DensifyExpandsCsrAndBlockLayouts) {
    // A 3×4 matrix stored as CSR: row 0 holds columns 1 and 3, row 1 nothing, row 2 column 0.
    TfTensor csr;
    csr.shape = {3, 4};
    csr.data = {10, 20, 30};
    csr.sparsity.traversalOrder = {0, 1};
    csr.sparsity.dims = {{false, 3, {}, {}}, {true, 0, {0, 2, 2, 3}, {1, 3, 0}}};
    EXPECT_EQ(densify(csr, 1), (std::vector<uint8_t>{0, 10, 0, 20, 0, 0, 0, 0, 30, 0, 0, 0}));
    // Two-byte values keep their bytes together.
    TfTensor halves = csr;
    halves.data = {1, 2, 3, 4, 5, 6};
    const std::vector<uint8_t> h = densify(halves, 2);
    ASSERT_EQ(h.size(), 24u);
    EXPECT_EQ(h[2], 1);
    EXPECT_EQ(h[3], 2);
    EXPECT_EQ(h[16], 5);
    // 2×4 in blocks of 1×2 along the columns: block columns 0..1 sparse, each block dense.
    TfTensor blocked;
    blocked.shape = {2, 4};
    blocked.data = {1, 2, 3, 4};
    blocked.sparsity.traversalOrder = {0, 1, 2};
    blocked.sparsity.blockMap = {1};
    blocked.sparsity.dims = {{false, 2, {}, {}}, {true, 0, {0, 1, 2}, {1, 0}}, {false, 2, {}, {}}};
    EXPECT_EQ(densify(blocked, 1), (std::vector<uint8_t>{0, 0, 1, 2, 3, 4, 0, 0}));
    // An index past its dimension and data shorter than the layout are refused.
    TfTensor bad = csr;
    bad.sparsity.dims[1].indices = {1, 4, 0};
    EXPECT_THROW(densify(bad, 1), std::runtime_error);
    bad = csr;
    bad.data = {10, 20};
    EXPECT_THROW(densify(bad, 1), std::runtime_error);
}

TEST(Netconv, DamagedFlatbuffersGiveAnErrorNotACrash) {
    TestGraph t;
    const std::vector<uint8_t> good = buildTfLite(t.g);
    int refused = 0;
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + long(cut));
        try {
            mapGraph(readTfModel(bytes));
        } catch (const FlatBufferError&) {
            ++refused;
        } catch (const ConvertError&) {
            ++refused;
        }
    }
    EXPECT_EQ(refused, int((good.size() + 6) / 7));
    // Offsets pointing far outside the file.
    std::vector<uint8_t> wild = good;
    wild[0] = 0xFF, wild[1] = 0xFF, wild[2] = 0xFF, wild[3] = 0x7F;
    EXPECT_THROW(readTfModel(wild), FlatBufferError);
}

} // namespace
