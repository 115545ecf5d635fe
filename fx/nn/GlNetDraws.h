#pragma once
// Lowering a NetPlan to draw calls: one function per pass kind picks the program, checks
// each uniform block against its budget and packs the weights and biases. No GL here.
#include <string>
#include <vector>

#include "fx/nn/GlNetPlan.h"
#include "fx/nn/GlNetPrograms.h"
#include "fx/nn/NetModel.h"

namespace fx::nn {

/// The bits of a draw's `uFlags`; the net's shaders see them as the FLAG_* defines.
enum DrawFlag : int {
    kFlagInputGate = 1,    ///< the input is scaled per channel by the input gate
    kFlagOutputGate = 2,   ///< the activated result is scaled per channel by the output gate
    kFlagResidual = 4,     ///< the residual map is added last
    kFlagUpsample = 8,     ///< Eltwise: the input is sampled bilinearly at the output size
    kFlagSecondLayer = 16, ///< Gate: a second fully connected layer follows
    kFlagRowMean = 32,     ///< the gate program computes row means instead
    kFlagAccumulate = 64,  ///< the sum of earlier input groups (on the input gate's unit) is
                           ///< added before the activation
};

/// The ACT_* and FLAG_* defines of the net's shaders, one per line, from Activation and DrawFlag.
std::string netCodeDefines();

/// Everything one draw call needs, worked out in create.
struct GlNetDraw {
    PassKind kind = PassKind::Conv;
    int program = 0;        ///< index into GlNetPrograms::ids
    int output = kNoTensor; ///< tensor written
    int reads[kUnitCount] = {kNoTensor, kNoTensor, kNoTensor, kNoTensor}; ///< by unit
    uint32_t framebuffer = 0;
    int width = 0, height = 0;
    uint32_t textures[kUnitCount] = {}; ///< bound at each unit: `reads`, else a stand-in
    int weights = -1, weights2 = -1;    ///< byte offsets into the weight buffer; -1 = none
    int inSize[2] = {}, outSize[2] = {}, pad[2] = {};
    int kernel = 1, stride = 1, inGroups = 0, outGroups = 0, firstGroup = 0, hidden = 0;
    int firstInGroup = 0; ///< the first input group read (a convolution split over its input)
    int act = 0, act2 = 0, flags = 0;
    int bias = -1, bias2 = -1; ///< vec4 offsets into the biases; -1 = none
    int biasCount = 0, bias2Count = 0;
};

/// Weight blocks packed one after another, each at an offset the GL accepts for a range.
struct WeightPacker {
    std::vector<float> data;
    size_t alignFloats = 4;

    /// Pads to the next aligned offset and returns it in bytes.
    int start();
};

/// What lowering produces: the draws (GL names left 0), the packed weights and the biases.
struct LoweredNet {
    std::vector<GlNetDraw> draws;
    WeightPacker weights;
    std::vector<float> biases; ///< vec4s the draws point into
};

/// Multiply-adds a draw does (one per weight tap and output value; element-wise passes count
/// one per value): what slices a run over frames evenly.
double drawMultiplyAdds(const GlNetDraw& d);

/// Array layers of a map: a multiple of 4, so the 1×1 convolution reads 4 at a time.
int mapLayers(int channels);

/// Lowers every pass of `plan` into `out` (whose weights.alignFloats the caller sets); false
/// with `error` naming the operator whose weights do not fit a uniform block. Every range
/// bound is a whole block long, so the packed weights end with a block of room.
bool lowerPlan(const NetPlan& plan, const NetModel& model, LoweredNet& out, std::string& error);

} // namespace fx::nn
