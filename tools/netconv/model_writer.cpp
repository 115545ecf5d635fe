#include "model_writer.h"

#include "fx/nn/NetModelFormat.h"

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

} // namespace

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
