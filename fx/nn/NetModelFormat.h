#pragma once
// The model file (".bnnet") that tools/netconv writes and parseNetModel reads.
// All numbers little-endian, no padding:
//   header  "BNET"  u32 version  u32 inputH inputW inputC  u32 opCount  i32 outputTensor
//   per op  u8 kind  u8 kernel  u8 stride  u8 flags (bit 0: SAME padding)
//           i32 input0  i32 input1  u32 outH outW outC  u32 weightCount  u32 biasCount
//           weightCount × f16 weights  biasCount × f16 bias   (layouts as listed on OpKind)
//   trailer u32 FNV-1a hash of every byte before it
#include "fx/nn/NetModel.h"

#include <cstdint>
#include <cstring>

namespace fx::nn::format {

constexpr char kMagic[4] = {'B', 'N', 'E', 'T'};
constexpr uint32_t kVersion = 1;
constexpr uint8_t kFlagSamePadding = 1;
constexpr size_t kHeaderBytes = 4 + 4 * 6;
constexpr size_t kOpFixedBytes = 4 + 4 * 2 + 4 * 3 + 4 * 2;
constexpr size_t kTrailerBytes = 4;

/// Stored kind codes are OpKind's values: append new kinds, never renumber.
static_assert(static_cast<int>(OpKind::Conv2d) == 0 &&
              static_cast<int>(OpKind::TransposeConv2x2) == 9 &&
              static_cast<int>(OpKind::Relu6) == 11);
constexpr int kKindCount = 12;

/// 32-bit FNV-1a over a byte range.
inline uint32_t fnv1a(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 16777619u;
    return h;
}

} // namespace fx::nn::format
