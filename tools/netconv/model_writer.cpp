#include "model_writer.h"

#include "fx/nn/NetModelFormat.h"

#include <cmath>

namespace netconv {
namespace {

struct Out {
    std::vector<uint8_t> bytes;
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v) {
        u8(uint8_t(v));
        u8(uint8_t(v >> 8));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            u8(uint8_t(v >> (8 * i)));
    }
    void i32(int v) { u32(uint32_t(v)); }
    void shape(const fx::nn::Shape& s) {
        u32(uint32_t(s.h));
        u32(uint32_t(s.w));
        u32(uint32_t(s.c));
    }
};

void writeOp(Out& o, const MappedOp& m) {
    const fx::nn::NetOp& op = m.op;
    o.u8(static_cast<uint8_t>(op.kind));
    o.u8(uint8_t(op.kernel));
    o.u8(uint8_t(op.stride));
    o.u8(op.samePadding ? fx::nn::format::kFlagSamePadding : 0);
    o.i32(op.inputs[0]);
    o.i32(op.inputs[1]);
    o.shape(op.out);
    o.u32(uint32_t(m.weights.size()));
    o.u32(uint32_t(m.bias.size()));
    for (uint16_t w : m.weights)
        o.u16(w);
    for (uint16_t b : m.bias)
        o.u16(b);
}

float widen(uint16_t h) {
    const int exponent = (h >> 10) & 0x1f, mantissa = h & 0x3ff;
    const float magnitude = exponent == 0    ? std::ldexp(float(mantissa), -24)
                            : exponent == 31 ? (mantissa ? NAN : INFINITY)
                                             : std::ldexp(float(mantissa | 0x400), exponent - 25);
    return (h >> 15) ? -magnitude : magnitude;
}

std::vector<float> widened(const std::vector<uint16_t>& halves) {
    std::vector<float> out(halves.size());
    for (size_t i = 0; i < halves.size(); ++i)
        out[i] = widen(halves[i]);
    return out;
}

} // namespace

fx::nn::NetModel toNetModel(const MappedNet& net) {
    fx::nn::NetModel m;
    m.input = net.input;
    m.output = net.output;
    for (const MappedOp& mapped : net.ops) {
        fx::nn::NetOp op = mapped.op;
        op.in = fx::nn::tensorShape(m, op.inputs[0]);
        op.weights = widened(mapped.weights);
        op.bias = widened(mapped.bias);
        m.ops.push_back(std::move(op));
    }
    return m;
}

std::vector<uint8_t> writeModel(const MappedNet& net) {
    Out o;
    for (char c : fx::nn::format::kMagic)
        o.u8(uint8_t(c));
    o.u32(fx::nn::format::kVersion);
    o.shape(net.input);
    o.u32(uint32_t(net.ops.size()));
    o.i32(net.output);
    for (const MappedOp& m : net.ops)
        writeOp(o, m);
    o.u32(fx::nn::format::fnv1a(o.bytes.data(), o.bytes.size()));
    return std::move(o.bytes);
}

} // namespace netconv
