#pragma once
// Weights and biases in the layouts the network shaders read from their uniform
// blocks: groups of 4 channels, one mat4 (columns = input channels) per pair of
// input and output groups. No GL here.
#include <array>
#include <vector>

#include "fx/nn/NetModel.h"

namespace fx::nn {

constexpr int kGroupsPerDraw = 4;     ///< colour attachments most draws write (out0..out3)
constexpr int kWideGroupsPerDraw = 8; ///< what the wide convolution writes (out0..out7)
constexpr int kBlockVec4s = 1024;     ///< one uniform block: 16 KiB, the least GL 4.1 grants
constexpr int kBlockBytes = kBlockVec4s * 16;
constexpr int kMaxGateGroups = 32; ///< bias array length of the gate shader

/// Conv2d weights for output groups [firstGroup, firstGroup + groups): mat4 number
/// (inGroup · k² + tap) · groups + j, for `inGroups` input groups from `firstInGroup`
/// (at least the input's); groups past the output or the input are zero.
void packConv(const NetOp& op, int firstGroup, int groups, int inGroups, std::vector<float>& out,
              int firstInGroup = 0);
/// Depthwise weights for the same groups: vec4 number tap · kGroupsPerDraw + j.
void packDepthwise(const NetOp& op, int firstGroup, std::vector<float>& out);
/// A fully connected (1×1 on 1×1) layer: mat4 number inGroup · outGroups + outGroup.
void packDense(const NetOp& op, std::vector<float>& out);
/// The 2×2 transposed convolution: vec4 number tap · inGroups + inGroup, tap = dy · 2 + dx.
void packTransposeConv(const NetOp& op, std::vector<float>& out);
/// Bias of one output group, zero past the last channel.
std::array<float, 4> groupBias(const NetOp& op, int group);

/// Floats a pass's uniform block holds, to check against kBlockVec4s before packing.
int convBlockVec4s(const NetOp& op, int groups, int inGroups);
int depthwiseBlockVec4s(const NetOp& op);
int denseBlockVec4s(const NetOp& op);
int transposeConvBlockVec4s(const NetOp& op);

} // namespace fx::nn
