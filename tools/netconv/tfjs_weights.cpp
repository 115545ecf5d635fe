/*
 * Turns a TF.js weights manifest into named constants. readWeights joins each group's shards in
 * their listed order, then walks the group's entries, each taking the next elementCount(shape) ·
 * storedSize bytes of that buffer, and decodeWeight turns those bytes into float16 or raw int32
 * data. toHalf does the float32-to-float16 rounding that every float conversion here goes through,
 * and fromHalf is its inverse.
 */
#include "tfjs_weights.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>

namespace netconv {

using Json = nlohmann::json;

uint16_t toHalf(float f) {
    uint32_t x;
    std::memcpy(&x, &f, 4);
    const uint32_t sign = (x >> 16) & 0x8000, biased = (x >> 23) & 0xff;
    uint32_t mantissa = x & 0x7fffff;
    // An all-ones exponent keeps infinity as infinity and turns any NaN into one with the top
    // mantissa bit set, so a payload that would be cut to zero still reads as NaN.
    if (biased == 0xff) return uint16_t(sign | 0x7c00 | (mantissa ? 0x200 : 0));
    // Rebias from 127 to 15: 1.0f has biased 127, which gives exponent 15 and the result 15 << 10
    // = 0x3c00.
    const int exponent = int(biased) - 127 + 15;
    // Too large even before rounding; values just under this limit can still round up to infinity
    // through the mantissa carry below.
    if (exponent >= 31) return uint16_t(sign | 0x7c00);
    // Round to nearest, ties to even; a carry out of the mantissa correctly bumps the exponent.
    const auto rounded = [](uint32_t kept, uint32_t dropped, uint32_t halfway) {
        return kept + (dropped > halfway || (dropped == halfway && (kept & 1)) ? 1 : 0);
    };
    if (exponent <= 0) { // a float16 subnormal (or zero)
        // The value is under 2^-25, half the smallest subnormal, so it rounds to a signed zero;
        // float32 subnormals, with exponent −112 here, land here too.
        if (exponent < -10) return uint16_t(sign);
        mantissa |= 0x800000;
        // Shifting by 14 − exponent scales the mantissa, implicit bit included, to units of 2^-24:
        // exponent 0 shifts by 14 and keeps 10 bits, and exponent −10 shifts by 24, so only values
        // above 2^-25 round up to the smallest subnormal.
        const int shift = 14 - exponent;
        return uint16_t(
            sign | rounded(mantissa >> shift, mantissa & ((1u << shift) - 1), 1u << (shift - 1)));
    }
    // The sign sits in kept but leaves its lowest bit alone, so ties are broken on the mantissa's
    // last bit.
    return uint16_t(
        rounded(sign | uint32_t(exponent) << 10 | mantissa >> 13, mantissa & 0x1fff, 0x1000));
}

double fromHalf(uint16_t h) {
    const int exponent = (h >> 10) & 0x1f, mantissa = h & 0x3ff;
    // A normal value 0x3c00 gives (0 | 0x400) · 2^(15−25) = 1.
    const double magnitude = exponent == 0    ? std::ldexp(double(mantissa), -24)
                             : exponent == 31 ? (mantissa ? NAN : INFINITY)
                                              : std::ldexp(double(mantissa | 0x400), exponent - 25);
    return (h >> 15) ? -magnitude : magnitude;
}

size_t elementCount(const std::vector<int>& shape) {
    // An empty shape is a scalar and counts 1.
    size_t n = 1;
    for (int d : shape)
        n *= size_t(d);
    return n;
}

namespace {

void appendHalf(std::vector<uint8_t>& out, float v) {
    const uint16_t h = toHalf(v);
    out.push_back(uint8_t(h));
    out.push_back(uint8_t(h >> 8));
}

/// Bytes per stored element of a manifest entry ("quantization.dtype" or else "dtype").
size_t storedSize(const std::string& name, const std::string& stored) {
    if (stored == "float32" || stored == "int32") return 4;
    if (stored == "float16" || stored == "uint16") return 2;
    if (stored == "uint8") return 1;
    throw TfjsError("weight " + name + ": dtype " + stored + " is not supported");
}

/// One manifest entry's stored bytes as a float16 or int32 constant.
Constant decodeWeight(const Json& entry, const std::string& name, const uint8_t* bytes, size_t n) {
    Constant c;
    c.shape = entry.value("shape", std::vector<int>{});
    const std::string dtype = entry.value("dtype", "");
    const Json* q = entry.contains("quantization") ? &entry["quantization"] : nullptr;
    const std::string stored = q ? q->value("dtype", "") : dtype;
    // Unquantized int32 is copied byte for byte. Any other entry must be float32 in the model,
    // whatever form it is stored in.
    if (dtype == "int32" && !q) {
        c.type = kTfInt32;
        c.data.assign(bytes, bytes + 4 * n);
        return c;
    }
    if (dtype != "float32")
        throw TfjsError("weight " + name + ": dtype " + dtype +
                        (q ? " quantized as " + stored : "") + " is not supported");
    // The shard already holds float16, so its bytes are copied without decoding.
    if (stored == "float16") {
        c.data.assign(bytes, bytes + 2 * n);
        return c;
    }
    c.data.reserve(2 * n);
    if (stored == "float32") {
        for (size_t i = 0; i < n; ++i) {
            float v;
            std::memcpy(&v, bytes + 4 * i, 4);
            appendHalf(c.data, v);
        }
        return c;
    }
    // uint8 / uint16: value = stored · scale + min.
    if (!q->contains("scale") || !q->contains("min"))
        throw TfjsError("weight " + name + ": " + stored + " quantization without min and scale");
    // Example: a uint8 byte of 200 with scale 0.01 and min −1 becomes 200 · 0.01 − 1 = 1.0, which
    // is then rounded to float16.
    const double scale = (*q)["scale"].get<double>(), min = (*q)["min"].get<double>();
    for (size_t i = 0; i < n; ++i) {
        const unsigned v =
            stored == "uint8" ? bytes[i] : unsigned(bytes[2 * i] | bytes[2 * i + 1] << 8);
        appendHalf(c.data, float(v * scale + min));
    }
    return c;
}

} // namespace

std::map<std::string, Constant> readWeights(const Json& manifest, const ShardReader& shards) {
    std::map<std::string, Constant> out;
    // Each group has its own buffer, so offsets restart at 0 and never reach into another group's
    // shards.
    for (const Json& group : manifest) {
        std::vector<uint8_t> buffer;
        for (const Json& path : group.at("paths")) {
            std::vector<uint8_t> shard;
            try {
                shard = shards(path.get<std::string>());
            } catch (const std::exception& e) {
                throw TfjsError("weight shard " + path.get<std::string>() + ": " + e.what());
            }
            buffer.insert(buffer.end(), shard.begin(), shard.end());
        }
        size_t offset = 0;
        for (const Json& entry : group.at("weights")) {
            const std::string name = entry.at("name").get<std::string>();
            const std::vector<int> shape = entry.value("shape", std::vector<int>{});
            for (int d : shape)
                if (d < 0) throw TfjsError("weight " + name + ": negative dimension");
            const std::string dtype = entry.value("dtype", "");
            const std::string stored =
                entry.contains("quantization") ? entry["quantization"].value("dtype", "") : dtype;
            // The offset advances by the stored size, not the decoded size: a float32 entry of
            // shape [2, 3] takes 24 buffer bytes and yields 12 bytes of float16.
            const size_t n = elementCount(shape), bytes = n * storedSize(name, stored);
            // The check comes before decodeWeight reads anything, so a short shard fails here with
            // the buffer size in the message.
            if (offset + bytes > buffer.size())
                throw TfjsError("weight " + name + " runs past the end of its shards (" +
                                std::to_string(buffer.size()) + " bytes)");
            // A later entry with the same name replaces the earlier one.
            out[name] = decodeWeight(entry, name, buffer.data() + offset, n);
            offset += bytes;
        }
    }
    return out;
}

} // namespace netconv
