/*
 * Reads and checks a model file in three parts: the header, then each operator record in order,
 * then a 4-byte hash trailer. Each operator is validated against the shapes of tensors that
 * earlier records made. A Reader limited to the bytes before the trailer bounds every read. Each
 * failure returns false with a message, naming the operator where one is at fault. The result is
 * built in a local model and moved into the caller's only after every check passes, so after a
 * failure the caller holds an empty model. convOutputSize, samePaddingBefore and tensorShape are
 * also exported for use elsewhere.
 */
#include "fx/nn/NetModel.h"

#include "fx/nn/NetModelFormat.h"

#include <cmath>
#include <cstring>

namespace fx::nn {
namespace {

// These limits on what a file may declare keep the size arithmetic below small.
constexpr int kMaxSide = 8192;
constexpr int kMaxChannels = 4096;
// 2^26 elements: 8192×8192×1 fits, but 8192×8192×2 does not.
constexpr long long kMaxElements = 1LL << 26;
constexpr uint32_t kMaxOps = 4096;
constexpr int kMaxKernel = 7;

/// Little-endian reads that never pass the end; each returns false instead.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    bool bytes(void* out, size_t n) {
        // pos never exceeds size, so size - pos cannot wrap, while pos + n could overflow for a
        // huge n.
        if (n > size - pos) return false;
        std::memcpy(out, data + pos, n);
        pos += n;
        return true;
    }
    bool u8(uint8_t& v) { return bytes(&v, 1); }
    bool u32(uint32_t& v) {
        uint8_t b[4];
        if (!bytes(b, 4)) return false;
        // Bytes are assembled low first, so the result does not depend on the host's byte order.
        v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool i32(int& v) {
        uint32_t u;
        if (!u32(u)) return false;
        // memcpy reinterprets the bits, so bytes FF FF FF FF read as -1 (kNoTensor).
        std::memcpy(&v, &u, 4);
        return true;
    }
    size_t left() const { return size - pos; }
};

float halfToFloat(uint16_t h) {
    // IEEE half precision: 1 sign bit, 5 exponent bits biased by 15, 10 mantissa bits.
    const int sign = h >> 15, exponent = (h >> 10) & 0x1f, mantissa = h & 0x3ff;
    float magnitude;
    if (exponent == 0)
        magnitude = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        magnitude = mantissa ? NAN : INFINITY;
    else
        magnitude = std::ldexp(float(mantissa | 0x400), exponent - 25);
    return sign ? -magnitude : magnitude;
}

bool readHalves(Reader& r, uint32_t count, std::vector<float>& out) {
    // The count is checked against the bytes left before resizing, so a huge count fails without
    // allocating, and the reads below cannot run short.
    if (count > r.left() / 2) return false;
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t b[2];
        r.bytes(b, 2);
        out[i] = halfToFloat(uint16_t(b[0] | b[1] << 8));
    }
    return true;
}

bool readShape(Reader& r, Shape& s) {
    uint32_t h, w, c;
    if (!r.u32(h) || !r.u32(w) || !r.u32(c)) return false;
    // Values above the limits become 0 instead of failing here; shapeInLimits then rejects them,
    // and nothing past INT_MAX reaches the int cast.
    s.h = int(h > uint32_t(kMaxSide) ? 0 : h);
    s.w = int(w > uint32_t(kMaxSide) ? 0 : w);
    s.c = int(c > uint32_t(kMaxChannels) ? 0 : c);
    return true;
}

bool shapeInLimits(const Shape& s) {
    // The product is taken in long long because 8192·8192·4096 would overflow int.
    return s.h >= 1 && s.w >= 1 && s.c >= 1 && (long long)s.h * s.w * s.c <= kMaxElements;
}

std::string shapeText(const Shape& s) {
    return std::to_string(s.h) + "x" + std::to_string(s.w) + "x" + std::to_string(s.c);
}

bool isConvolution(OpKind k) {
    return k == OpKind::Conv2d || k == OpKind::DepthwiseConv2d;
}
bool takesTwoInputs(OpKind k) {
    return k == OpKind::Add || k == OpKind::Mul;
}

/// The output shape an operator must have, with its weight and bias counts; false with a
/// reason when the operator's own fields do not fit together.
bool expectedOutput(const NetOp& op, const Shape& second, Shape& out, size_t& weights, size_t& bias,
                    std::string& error) {
    const Shape in = op.in;
    weights = bias = 0;
    if (op.kind == OpKind::TransposeConv2x2) {
        // Handled before the general check, which would reject its kernel and stride of 2. Each
        // side doubles and the output has one channel: 56×56×16 gives 112×112×1, with 64 weights
        // and 1 bias.
        if (op.kernel != 2 || op.stride != 2) return error = "kernel and stride must be 2", false;
        out = {in.h * 2, in.w * 2, 1};
        weights = size_t(4) * in.c;
        bias = 1;
        return true;
    }
    if (!isConvolution(op.kind) && (op.kernel != 1 || op.stride != 1))
        return error = "kernel and stride must be 1", false;
    switch (op.kind) {
    case OpKind::Conv2d:
    case OpKind::DepthwiseConv2d: {
        // Kernel 1 to 7 and stride 1 or 2 only.
        if (op.kernel < 1 || op.kernel > kMaxKernel || op.stride < 1 || op.stride > 2)
            return error = "kernel or stride out of range", false;
        // With input 224, kernel 3 and stride 2, SAME gives 112 and VALID gives (224 − 3) / 2 + 1
        // = 111.
        out.h = convOutputSize(in.h, op.kernel, op.stride, op.samePadding);
        out.w = convOutputSize(in.w, op.kernel, op.stride, op.samePadding);
        if (out.h == 0 || out.w == 0) return error = "kernel larger than the unpadded input", false;
        const size_t taps = size_t(op.kernel) * op.kernel;
        if (op.kind == OpKind::Conv2d) {
            out.c = op.out.c;
            // Weights are O·k²·I, for example 16·9·8 = 1152; depthwise needs only k²·C, one kernel
            // per channel.
            weights = size_t(out.c) * taps * in.c;
        } else {
            out.c = in.c;
            weights = taps * in.c;
        }
        bias = size_t(out.c);
        return true;
    }
    case OpKind::Add:
        if (second != in) return error = "the two inputs differ in shape", false;
        out = in;
        return true;
    case OpKind::Mul:
        // The second input may be 1×1×C, broadcast over height and width.
        if (second != in && second != Shape{1, 1, in.c})
            return error = "second input must match the first or be 1x1xC", false;
        out = in;
        return true;
    case OpKind::Relu:
    case OpKind::HardSwish:
    case OpKind::Logistic:
        out = in;
        return true;
    case OpKind::GlobalMean:
        out = {1, 1, in.c};
        return true;
    case OpKind::ResizeBilinear:
        // The sides come from the record itself; readOp has already bounded them with
        // shapeInLimits.
        out = {op.out.h, op.out.w, in.c};
        return true;
    case OpKind::TransposeConv2x2:
        break;
    }
    return error = "unknown kind", false;
}

bool fail(std::string& error, int opIndex, const std::string& what) {
    error = "model op " + std::to_string(opIndex) + ": " + what;
    return false;
}

bool readOp(Reader& r, const NetModel& m, int index, NetOp& op, std::string& error) {
    uint8_t kind, kernel, stride, flags;
    uint32_t weightCount, biasCount;
    // Every fixed field is read before any check, so a short record is reported as truncated
    // first.
    if (!r.u8(kind) || !r.u8(kernel) || !r.u8(stride) || !r.u8(flags) || !r.i32(op.inputs[0]) ||
        !r.i32(op.inputs[1]) || !readShape(r, op.out) || !r.u32(weightCount) || !r.u32(biasCount))
        return fail(error, index, "truncated record");
    if (kind >= format::kKindCount)
        return fail(error, index, "unknown kind " + std::to_string(kind));
    if (flags & ~format::kFlagSamePadding) return fail(error, index, "unknown flags");
    op.kind = OpKind(kind);
    op.kernel = kernel;
    op.stride = stride;
    op.samePadding = flags & format::kFlagSamePadding;
    const std::string name = opKindName(op.kind);

    // Only ids 0..index exist here, the input and ops 0..index−1, so every tensor is used after
    // the op that makes it.
    const int known = tensorOf(index); // ids 0..index exist before this op
    if (op.inputs[0] < 0 || op.inputs[0] >= known)
        return fail(error, index,
                    name + ": input tensor " + std::to_string(op.inputs[0]) +
                        " is not an earlier tensor");
    const bool two = takesTwoInputs(op.kind);
    // Add and Mul need a second earlier tensor; every other kind must store kNoTensor there.
    if (two ? (op.inputs[1] < 0 || op.inputs[1] >= known) : op.inputs[1] != kNoTensor)
        return fail(error, index, name + ": bad second input " + std::to_string(op.inputs[1]));
    // The ops pushed so far cover every id below `known`, so tensorShape finds a real shape.
    op.in = tensorShape(m, op.inputs[0]);
    const Shape second = two ? tensorShape(m, op.inputs[1]) : Shape{};

    if (!shapeInLimits(op.out))
        return fail(error, index, name + ": output shape " + shapeText(op.out) + " out of range");
    Shape out;
    size_t wantWeights, wantBias;
    std::string opError;
    if (!expectedOutput(op, second, out, wantWeights, wantBias, opError))
        return fail(error, index, name + ": " + opError);
    // The stored output must equal the derived one exactly, so later code can rely on op.out
    // fitting its input and kind.
    if (out != op.out)
        return fail(error, index,
                    name + ": output " + shapeText(op.out) + " should be " + shapeText(out) +
                        " for input " + shapeText(op.in));
    // Counts must match exactly before any weight bytes are read.
    if (weightCount != wantWeights || biasCount != wantBias)
        return fail(error, index,
                    name + ": " + std::to_string(weightCount) + " weights and " +
                        std::to_string(biasCount) + " biases, expected " +
                        std::to_string(wantWeights) + " and " + std::to_string(wantBias));
    if (!readHalves(r, weightCount, op.weights) || !readHalves(r, biasCount, op.bias))
        return fail(error, index, name + ": truncated weights");
    // Halves with exponent 31 decode to infinity or NaN; those are refused here.
    for (const std::vector<float>* v : {&op.weights, &op.bias})
        for (float x : *v)
            if (!std::isfinite(x)) return fail(error, index, name + ": weight not finite");
    return true;
}

bool readHeader(Reader& r, NetModel& m, uint32_t& opCount, std::string& error) {
    char magic[4];
    uint32_t version;
    if (!r.bytes(magic, 4) || std::memcmp(magic, format::kMagic, 4) != 0)
        return error = "model: not a model file (bad magic)", false;
    if (!r.u32(version) || version != format::kVersion)
        return error = "model: unsupported version " + std::to_string(version), false;
    if (!readShape(r, m.input) || !r.u32(opCount) || !r.i32(m.output))
        return error = "model: truncated header", false;
    if (!shapeInLimits(m.input) || m.input.c != 3)
        return error = "model: input must be HxWx3, got " + shapeText(m.input), false;
    if (opCount == 0 || opCount > kMaxOps)
        return error = "model: operator count " + std::to_string(opCount) + " out of range", false;
    // The output must be an op's output (1..opCount), never the input picture, id 0.
    if (m.output < 1 || uint32_t(m.output) > opCount)
        return error = "model: output tensor " + std::to_string(m.output) + " is not an op output",
               false;
    return true;
}

} // namespace

int convOutputSize(int in, int kernel, int stride, bool samePadding) {
    if (in < 1 || kernel < 1 || stride < 1) return 0;
    // SAME gives ceil(in / stride): 7 with stride 2 gives 4. VALID with 7, kernel 3, stride 2
    // gives 3, and kernel 9 gives 0.
    if (samePadding) return (in + stride - 1) / stride;
    return in >= kernel ? (in - kernel) / stride + 1 : 0;
}

int samePaddingBefore(int in, int out, int kernel, int stride) {
    // Total padding that SAME needs; the part before is half, rounded down. In 224, out 112,
    // kernel 3, stride 2 gives total 1: 0 before, 1 after. In 5, out 5, kernel 3, stride 1 gives
    // total 2, so 1 before.
    const int total = (out - 1) * stride + kernel - in;
    return total > 0 ? total / 2 : 0;
}

Shape tensorShape(const NetModel& model, int tensor) {
    if (tensor == kInputTensor) return model.input;
    // Negative ids and ids past the ops read so far give an all-zero shape.
    if (tensor < 1 || size_t(tensor) > model.ops.size()) return {};
    return model.ops[size_t(tensor) - 1].out;
}

size_t parameterCount(const NetModel& model) {
    size_t n = 0;
    for (const NetOp& op : model.ops)
        n += op.weights.size() + op.bias.size();
    return n;
}

const char* opKindName(OpKind kind) {
    switch (kind) {
    case OpKind::Conv2d:
        return "Conv2d";
    case OpKind::DepthwiseConv2d:
        return "DepthwiseConv2d";
    case OpKind::Add:
        return "Add";
    case OpKind::Mul:
        return "Mul";
    case OpKind::Relu:
        return "Relu";
    case OpKind::HardSwish:
        return "HardSwish";
    case OpKind::Logistic:
        return "Logistic";
    case OpKind::GlobalMean:
        return "GlobalMean";
    case OpKind::ResizeBilinear:
        return "ResizeBilinear";
    case OpKind::TransposeConv2x2:
        return "TransposeConv2x2";
    }
    return "unknown";
}

bool parseNetModel(const uint8_t* data, size_t size, NetModel& model, std::string& error) {
    model = NetModel{};
    if (!data || size < format::kHeaderBytes + format::kTrailerBytes)
        return error = "model: file too short", false;
    // The Reader ends before the trailer, so op records cannot consume the hash, and bytes left
    // over after the last op can be detected.
    Reader r{data, size - format::kTrailerBytes};
    NetModel m;
    uint32_t opCount = 0;
    if (!readHeader(r, m, opCount, error)) return false;
    m.ops.reserve(opCount);
    for (uint32_t k = 0; k < opCount; ++k) {
        NetOp op;
        if (!readOp(r, m, int(k), op, error)) return false;
        m.ops.push_back(std::move(op));
    }
    if (r.left() != 0) return error = "model: unexpected bytes after the last op", false;
    // Checked after all ops are read, since the output id may name any of them.
    if (tensorShape(m, m.output).c != 1)
        return error = "model: output must have one channel", false;
    Reader trailer{data + size - format::kTrailerBytes, format::kTrailerBytes};
    uint32_t hash = 0;
    // This read cannot fail because the trailer Reader holds exactly 4 bytes.
    trailer.u32(hash);
    // The hash covers every byte before the trailer, header included; it is checked last, so
    // structural errors are reported before a checksum mismatch.
    if (hash != format::fnv1a(data, size - format::kTrailerBytes))
        return error = "model: checksum mismatch (damaged file)", false;
    model = std::move(m);
    return true;
}

} // namespace fx::nn
