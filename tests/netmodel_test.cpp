// The model file reader: the two embedded person-segmentation models read back with the
// graph measured from the source files, hand-made files decode exactly, and damaged copies
// are refused with a message instead of read out of bounds.
#include "effect/person/EmbeddedPersonNet.h"
#include "fx/nn/NetModel.h"
#include "fx/nn/NetModelFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>

namespace {

using namespace fx::nn;
using blazonet::person::embeddedPersonNet;
using blazonet::person::ModelBytes;
using blazonet::person::PersonNet;

// Copies the embedded model bytes into a vector the tests can damage freely.
std::vector<uint8_t> bytesOf(PersonNet which) {
    const ModelBytes b = embeddedPersonNet(which);
    return std::vector<uint8_t>(b.data, b.data + b.size);
}

// Records a test failure on a bad parse but still returns the model, so callers go on to their own
// checks.
NetModel parseOrFail(const std::vector<uint8_t>& bytes) {
    NetModel m;
    std::string error;
    EXPECT_TRUE(parseNetModel(bytes.data(), bytes.size(), m, error)) << error;
    return m;
}

// Multiply-adds per op: convolution output elements × k² × input channels, depthwise × k²,
// transposed 2x2 × input channels; e.g. the landscape stem is 72·128·16 · 9 · 3 = 3,981,312.
long long convMultiplyAdds(const NetModel& m) {
    long long n = 0;
    for (const NetOp& op : m.ops) {
        const long long outs = (long long)op.out.h * op.out.w * op.out.c;
        if (op.kind == OpKind::Conv2d) n += outs * op.kernel * op.kernel * op.in.c;
        if (op.kind == OpKind::DepthwiseConv2d) n += outs * op.kernel * op.kernel;
        if (op.kind == OpKind::TransposeConv2x2) n += outs * op.in.c;
    }
    return n;
}

struct RealModelCase {
    PersonNet which;
    Shape input;
    // Input shape as height, width, channels.
    long long convMacs; ///< multiply-adds of the convolutions, from the source listings
};

// Names each case in test output instead of printing raw bytes.
void PrintTo(const RealModelCase& c, std::ostream* os) {
    *os << (c.which == PersonNet::Square ? "square" : "landscape");
}

class RealModels : public ::testing::TestWithParam<RealModelCase> {};

TEST_P(RealModels, ReadBackWithTheSourceGraphsCountsAndShapes) {
    const RealModelCase& c = GetParam();
    const NetModel m = parseOrFail(bytesOf(c.which));
    EXPECT_EQ(m.input, c.input);
    ASSERT_EQ(m.ops.size(), 136u);
    EXPECT_EQ(parameterCount(m), 106401u);
    EXPECT_EQ(convMultiplyAdds(m), c.convMacs);

    // Tallies how many ops of each kind the file holds.
    std::map<OpKind, int> kinds;
    for (const NetOp& op : m.ops)
        ++kinds[op.kind];
    const std::map<OpKind, int> expected = {
        {OpKind::Conv2d, 43},        {OpKind::DepthwiseConv2d, 11},
        {OpKind::Add, 14},           {OpKind::Mul, 10},
        {OpKind::Relu, 22},          {OpKind::HardSwish, 11},
        {OpKind::Logistic, 11},      {OpKind::GlobalMean, 10},
        {OpKind::ResizeBilinear, 3}, {OpKind::TransposeConv2x2, 1}};
    EXPECT_EQ(kinds, expected);

    // The stem: 3x3 stride 2 SAME halves the picture.
    const NetOp& stem = m.ops[0];
    EXPECT_EQ(stem.kind, OpKind::Conv2d);
    EXPECT_EQ(stem.kernel, 3);
    EXPECT_EQ(stem.stride, 2);
    EXPECT_TRUE(stem.samePadding);
    EXPECT_EQ(stem.out, (Shape{c.input.h / 2, c.input.w / 2, 16}));
    // The head: transposed conv back to full size, then the logistic is the output.
    EXPECT_EQ(m.ops[134].kind, OpKind::TransposeConv2x2);
    EXPECT_EQ(m.ops[135].kind, OpKind::Logistic);
    // Tensor 0 is the picture and op k writes tensor k + 1, so op 135's output is the net's
    // output.
    EXPECT_EQ(m.output, tensorOf(135));
    EXPECT_EQ(tensorShape(m, m.output), (Shape{c.input.h, c.input.w, 1}));
}

TEST_P(RealModels, DecoderSkipConnectionsAndGatesAreWiredAsInTheSource) {
    const NetModel m = parseOrFail(bytesOf(GetParam().which));
    ASSERT_EQ(m.ops.size(), 136u);
    struct Wire {
        int op;
        OpKind kind;
        int from0, from1; ///< producing op indices (-1: the picture)
    };
    // from1 = -2 marks an op with no second input, expected as kNoTensor; from0 = -1 is the
    // picture.
    const Wire wires[] = {{11, OpKind::Mul, 5, 10},     {23, OpKind::Add, 22, 17},
                          {97, OpKind::Mul, 23, 96},    {106, OpKind::Add, 12, 105},
                          {121, OpKind::Add, 1, 120},   {127, OpKind::Mul, 1, 126},
                          {133, OpKind::Add, 130, 132}, {0, OpKind::Conv2d, -1, -2}};
    for (const Wire& w : wires) {
        SCOPED_TRACE("op " + std::to_string(w.op));
        const NetOp& op = m.ops[size_t(w.op)];
        EXPECT_EQ(op.kind, w.kind);
        EXPECT_EQ(op.inputs[0], tensorOf(w.from0));
        EXPECT_EQ(op.inputs[1], w.from1 == -2 ? kNoTensor : tensorOf(w.from1));
    }
    // Every Mul gates a full map with a 1x1xC vector.
    for (const NetOp& op : m.ops)
        if (op.kind == OpKind::Mul) {
            // The second operand of each Mul must be a 1x1 map with the gated map's channel count.
            EXPECT_EQ(tensorShape(m, op.inputs[1]), (Shape{1, 1, op.in.c}));
        }
}

// The two nets share a graph and parameters; only the input size changes, so their multiply-adds
// differ.
INSTANTIATE_TEST_SUITE_P(
    PersonNets, RealModels,
    ::testing::Values(RealModelCase{PersonNet::Landscape, {144, 256, 3}, 33324928},
                      RealModelCase{PersonNet::Square, {256, 256, 3}, 59215744}));

// ---- Hand-made files --------------------------------------------------------------------

/// Writes model files field by field, as the format describes them.
struct FileWriter {
    // The file bytes; every multi-byte field is written least significant byte first.
    std::vector<uint8_t> b;
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint16_t v) {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            u8(uint8_t(v >> (8 * i)));
    }
    // Header: magic, version, input height, width and channels, op count, output tensor index.
    void header(Shape in, uint32_t ops, int output) {
        for (char c : format::kMagic)
            u8(uint8_t(c));
        u32(format::kVersion);
        u32(uint32_t(in.h)), u32(uint32_t(in.w)), u32(uint32_t(in.c));
        u32(ops);
        u32(uint32_t(output));
    }
    // Record: kind, kernel, stride and SAME flag as single bytes, two input indices, output shape,
    // weight and bias counts (32 bytes in all), then the half-float weights and biases.
    void op(OpKind kind, int kernel, int stride, bool same, int in0, int in1, Shape out,
            const std::vector<uint16_t>& w, const std::vector<uint16_t>& bias) {
        u8(uint8_t(kind)), u8(uint8_t(kernel)), u8(uint8_t(stride)), u8(same ? 1 : 0);
        u32(uint32_t(in0)), u32(uint32_t(in1));
        u32(uint32_t(out.h)), u32(uint32_t(out.w)), u32(uint32_t(out.c));
        u32(uint32_t(w.size())), u32(uint32_t(bias.size()));
        for (uint16_t v : w)
            u16(v);
        for (uint16_t v : bias)
            u16(v);
    }
    // Appends the FNV-1a hash of everything written so far as the trailer.
    std::vector<uint8_t> finish() {
        u32(format::fnv1a(b.data(), b.size()));
        return b;
    }
};

TEST(NetModelFile, DecodesHalfFloatsAndValidPaddingShapes) {
    // 5x5x3 -> VALID 3x3 conv (1 output) -> 3x3x1; the weights hold special half values.
    const std::vector<uint16_t> halves = {0x3C00, 0xC000, 0x0001, 0x7BFF, 0x8000, 0x3555};
    const double expected[] = {1.0, -2.0, 1.0 / 16777216.0, 65504.0, -0.0, 0.333251953125};
    // 27 weights = 3 × 3 kernel × 3 input channels for the one output channel; all past the first
    // six are zero.
    std::vector<uint16_t> w(27, 0x0000);
    std::copy(halves.begin(), halves.end(), w.begin());
    FileWriter f;
    f.header({5, 5, 3}, 1, 1);
    // A 5x5 input through a 3x3 VALID stride 1 convolution gives 5 − 3 + 1 = 3; input 0 is the
    // picture and -1 means no second input.
    f.op(OpKind::Conv2d, 3, 1, false, 0, -1, {3, 3, 1}, w, {0x3800});
    const NetModel m = parseOrFail(f.finish());
    ASSERT_EQ(m.ops.size(), 1u);
    for (size_t i = 0; i < halves.size(); ++i)
        EXPECT_EQ(m.ops[0].weights[i], expected[i]) << i;
    // The single bias half must decode to 0.5.
    EXPECT_EQ(m.ops[0].bias[0], 0.5f);
    EXPECT_FALSE(m.ops[0].samePadding);
    EXPECT_EQ(m.ops[0].in, (Shape{5, 5, 3}));
}

TEST(NetModelFile, ConvolutionOutputSizesFollowTfPadding) {
    struct Case {
        int in, kernel, stride;
        bool same;
        int out, padBefore;
    };
    // SAME gives ceil(in / stride) and pads floor(total / 2) first, total = (out − 1)·stride + k −
    // in: 9, k5, s2 gives 5 and total 4, so 2; VALID gives (in − k) / stride + 1, and 0 when the
    // kernel is larger than the input.
    const Case cases[] = {
        {144, 3, 2, true, 72, 0}, {256, 3, 2, true, 128, 0}, {5, 3, 2, true, 3, 1},
        {9, 5, 2, true, 5, 2},    {7, 5, 1, true, 7, 2},     {8, 5, 2, true, 4, 1},
        {5, 3, 1, false, 3, 0},   {6, 3, 2, false, 2, 0},    {2, 3, 1, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.in) + " k" + std::to_string(c.kernel) + " s" +
                     std::to_string(c.stride));
        EXPECT_EQ(convOutputSize(c.in, c.kernel, c.stride, c.same), c.out);
        if (c.same) {
            EXPECT_EQ(samePaddingBefore(c.in, c.out, c.kernel, c.stride), c.padBefore);
        }
    }
}

// ---- Damaged copies of the real landscape model -------------------------------------------

constexpr size_t kHeader = format::kHeaderBytes;

/// Byte offset of op k's record.
size_t opOffset(const std::vector<uint8_t>& b, int k) {
    // Steps over k records, each the fixed part plus 2 bytes per weight and bias, using the counts
    // stored at offsets 24 and 28.
    size_t pos = kHeader;
    for (int i = 0; i < k; ++i) {
        uint32_t wc, bc;
        std::memcpy(&wc, &b[pos + 24], 4);
        std::memcpy(&bc, &b[pos + 28], 4);
        pos += format::kOpFixedBytes + 2 * size_t(wc + bc);
    }
    return pos;
}

void put32(std::vector<uint8_t>& b, size_t pos, uint32_t v) {
    std::memcpy(&b[pos], &v, 4);
}

// Rewrites the trailer, so damaged fields reach the parser's field checks instead of failing the
// checksum first.
void rehash(std::vector<uint8_t>& b) {
    put32(b, b.size() - 4, format::fnv1a(b.data(), b.size() - 4));
}

struct Corruption {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
    const char* message; ///< part of the expected error
};

TEST(NetModelFile, RefusesDamagedCopiesWithAMessage) {
    const std::vector<uint8_t> good = bytesOf(PersonNet::Landscape);
    // Field offsets inside an op record.
    enum {
        kKind = 0,
        kKernel = 1,
        kStride = 2,
        kFlags = 3,
        kIn0 = 4,
        kIn1 = 8,
        kOutH = 12,
        kWeightCount = 24,
        kWeights = 32
    };
    // Builds a damage step that patches one or four bytes of an op's record at the given offset,
    // then rehashes.
    const auto field = [](int op, int offset, uint32_t value, int bytes = 4) {
        return [=](std::vector<uint8_t>& b) {
            const size_t pos = opOffset(b, op) + size_t(offset);
            if (bytes == 1)
                b[pos] = uint8_t(value);
            else
                put32(b, pos, value);
            rehash(b);
        };
    };
    // Header offsets follow the writer: 4 version, 8 height, 16 channels, 20 op count, 24 output
    // tensor.
    const auto header = [](size_t pos, uint32_t value) {
        return [=](std::vector<uint8_t>& b) {
            put32(b, pos, value);
            rehash(b);
        };
    };
    // Cases without a rehash expect a checksum failure, except bad magic, whose message must come
    // first.
    const Corruption cases[] = {
        {"empty", [](auto& b) { b.clear(); }, "too short"},
        {"header only", [](auto& b) { b.resize(kHeader + 4); }, "truncated"},
        {"cut inside the first record", [](auto& b) { b.resize(kHeader + 10 + 4); }, "truncated"},
        {"cut inside weights", [](auto& b) { b.resize(kHeader + 100); }, "truncated weights"},
        {"cut in the middle", [](auto& b) { b.resize(b.size() / 2); }, "truncated"},
        {"no trailer", [](auto& b) { b.resize(b.size() - 4); }, "op 135"},
        {"extra byte", [](auto& b) { b.insert(b.end() - 4, 0), rehash(b); }, "after the last op"},
        {"bad magic", [](auto& b) { b[0] = 'X'; }, "bad magic"},
        {"version 2", header(4, 2), "version"},
        {"4-channel input", header(16, 4), "input"},
        {"zero-height input", header(8, 0), "input"},
        {"no ops", header(20, 0), "operator count"},
        {"huge op count", header(20, 0xFFFFFFFFu), "operator count"},
        {"output is the input", header(24, 0), "output tensor"},
        {"output past the end", header(24, 137), "output tensor"},
        {"output has 16 channels", header(24, 4), "one channel"},
        {"unknown kind", field(0, kKind, 77, 1), "unknown kind"},
        {"unknown flag", field(0, kFlags, 3, 1), "flags"},
        {"input from a later op", field(1, kIn0, 5), "earlier tensor"},
        {"input from itself", field(1, kIn0, 2), "earlier tensor"},
        {"negative input", field(1, kIn0, uint32_t(-7)), "earlier tensor"},
        {"second input on a conv", field(0, kIn1, 0), "second input"},
        {"Add without second input", field(23, kIn1, uint32_t(-1)), "second input"},
        {"Add of different shapes", field(23, kIn1, 1), "differ in shape"},
        {"Mul by the wrong vector", field(11, kIn1, uint32_t(tensorOf(7))), "1x1xC"},
        {"stride 3", field(0, kStride, 3, 1), "out of range"},
        {"stride 0", field(0, kStride, 0, 1), "out of range"},
        {"kernel 9", field(0, kKernel, 9, 1), "out of range"},
        {"kernel on a Relu", field(3, kKernel, 3, 1), "kernel and stride must be 1"},
        {"VALID stem", field(0, kFlags, 0, 1), "should be"},
        {"output height off by one", field(0, kOutH, 73), "should be"},
        {"absurd output height", field(0, kOutH, 1u << 30), "out of range"},
        {"weight count off by one", field(0, kWeightCount, 431), "weights"},
        {"NaN weight", field(0, kWeights, 0x7E00, 2), "not finite"},
        {"flipped weight bit", [](auto& b) { b[opOffset(b, 2) + kWeights + 7] ^= 0x10; },
         "checksum"},
        {"flipped checksum", [](auto& b) { b.back() ^= 1; }, "checksum"},
    };
    for (const Corruption& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy of the good bytes.
        std::vector<uint8_t> bytes = good;
        c.apply(bytes);
        NetModel m;
        // Preloaded with ops, so the test can see a failed parse leave the model empty.
        m.ops.resize(3); // must be cleared on failure
        std::string error;
        EXPECT_FALSE(parseNetModel(bytes.data(), bytes.size(), m, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_TRUE(m.ops.empty());
    }
}

TEST(NetModelFile, EveryTruncationAndRandomDamageIsRefused) {
    const std::vector<uint8_t> good = bytesOf(PersonNet::Square);
    NetModel m;
    std::string error;
    // Each cut leaves a prefix in a fresh allocation, so a read past its end is caught by
    // the sanitizer builds.
    for (size_t cut = 0; cut < good.size(); cut += 997) {
        std::vector<uint8_t> prefix(good.begin(), good.begin() + long(cut));
        EXPECT_FALSE(parseNetModel(prefix.data(), prefix.size(), m, error)) << cut;
    }
    // A fixed seed keeps the 300 damaged copies the same on every run.
    std::mt19937 rng(12345);
    for (int i = 0; i < 300; ++i) {
        std::vector<uint8_t> bytes = good;
        const size_t pos = rng() % bytes.size();
        // One bit flipped and no rehash, so at least the checksum must refuse each copy.
        bytes[pos] ^= uint8_t(1u << (rng() % 8));
        EXPECT_FALSE(parseNetModel(bytes.data(), bytes.size(), m, error)) << pos;
    }
    // A null pointer with size 0 must be refused without a read.
    EXPECT_FALSE(parseNetModel(nullptr, 0, m, error));
}

} // namespace
