/*
 * Decodes host-side values from a FuzzedDataProvider. Each number function first consumes a bool:
 * true picks an entry from its own table of edge values through pick, and false reads raw bits or
 * any integer. fuzzIndex leans toward indexes at and just past the end of a table of a given size.
 * fuzzText gives raw bytes with a NUL appended.
 */
#include "FuzzValues.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace plugmainfuzz {

namespace {

// Consumes one index in [0, N-1]. N is deduced from the array reference, so a table can grow
// without a count to update.
template <typename T, size_t N> const T& pick(FuzzedDataProvider& in, const T (&table)[N]) {
    return table[in.ConsumeIntegralInRange<size_t>(0, N - 1)];
}

} // namespace

float fuzzFloat(FuzzedDataProvider& in) {
    // NaNs of both signs plus a signaling one, both infinities and zeros, denormal and normal
    // extremes, and a set of finite values with close neighbours.
    static const float special[] = {std::numeric_limits<float>::quiet_NaN(),
                                    -std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::signaling_NaN(),
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    0.0f,
                                    -0.0f,
                                    FLT_TRUE_MIN,
                                    -FLT_TRUE_MIN,
                                    FLT_MIN,
                                    FLT_MAX,
                                    -FLT_MAX,
                                    1e30f,
                                    -1e30f,
                                    8388608.0f,
                                    -8388608.0f,
                                    16777217.0f,
                                    2147483648.0f,
                                    -2147483904.0f,
                                    0.5f,
                                    0.4999999f,
                                    0.5000001f,
                                    0.999f,
                                    0.9990001f,
                                    0.001f,
                                    1.0f,
                                    -1.0f,
                                    1.0000001f,
                                    2.4f,
                                    2.5f,
                                    7.3f,
                                    1000.0f,
                                    999.99994f,
                                    120.0f,
                                    -120.0f,
                                    1.25f,
                                    -0.25f,
                                    0.99999994f};
    // Once the data is used up, ConsumeBool gives false and ConsumeIntegral gives 0, so an
    // exhausted input yields +0.0f.
    if (in.ConsumeBool()) return pick(in, special);
    const uint32_t bits = in.ConsumeIntegral<uint32_t>();
    float f;
    // memcpy carries the bits over unchanged, so any pattern, including every NaN payload, can
    // reach the plug-in.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double fuzzDouble(FuzzedDataProvider& in) {
    static const double special[] = {std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(),
                                     0.0,
                                     -0.0,
                                     DBL_TRUE_MIN,
                                     DBL_MAX,
                                     -DBL_MAX,
                                     1e300,
                                     -1.0,
                                     1e9,
                                     3600.0 * 24.0 * 365.0};
    if (in.ConsumeBool()) return pick(in, special);
    // This is the same raw-bits path as fuzzFloat, using all 64 bits.
    const uint64_t bits = in.ConsumeIntegral<uint64_t>();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

uint32_t fuzzSize(FuzzedDataProvider& in) {
    static const uint32_t special[] = {0u,     1u,          2u,          3u,         7u,    33u,
                                       1080u,  1920u,       4097u,       4320u,      7680u, 16384u,
                                       65536u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    // The table includes 0x7FFFFFFF and 0x80000000, either side of the signed 32-bit limit, and
    // 0xFFFFFFFF.
    if (in.ConsumeBool()) return pick(in, special);
    return in.ConsumeIntegral<uint32_t>();
}

uint32_t fuzzIndex(FuzzedDataProvider& in, uint32_t count) {
    const uint8_t choice = in.ConsumeIntegral<uint8_t>();
    // Byte values below 240 give 0 to count+1. With count 5, 13 % 7 = 6, one past the index just
    // past the end. The other 16 byte values read any 32-bit index.
    if (choice < 240) return choice % (count + 2);
    return in.ConsumeIntegral<uint32_t>();
}

std::vector<char> fuzzText(FuzzedDataProvider& in) {
    // The length is chosen first. ConsumeBytes returns fewer bytes when the data runs short, so
    // the text can be shorter than length, even empty.
    const size_t length = in.ConsumeIntegralInRange<size_t>(0, kMaxTextBytes);
    std::vector<char> text = in.ConsumeBytes<char>(length);
    // The vector is never empty: it always ends in this NUL, and any embedded NULs stay where they
    // were.
    text.push_back('\0');
    return text;
}

} // namespace plugmainfuzz
