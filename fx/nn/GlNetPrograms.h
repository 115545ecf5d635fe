#pragma once
// The network's fragment programs: one per pass kind (row means share the gate's),
// a plain 1×1 convolution and a convolution writing 8 groups; sizes and counts as
// uniforms. Each program has a table of the uniforms and samplers it uses, looked up
// once; one that is not active fails the build. All shaders compile before any
// program links, so a driver with parallel compilation can overlap them.
#include <cstdint>

#include "fx/nn/GlNetPlan.h"

namespace fx::nn {

enum NetUniform : int {
    uInSize,
    uOutSize,
    uPad,
    uKernel,
    uStride,
    uInGroups,
    uOutGroups,
    uFirstGroup,
    uHidden,
    uAct,
    uAct2,
    uFlags,
    uBias,
    uBias2,
    kNetUniformCount
};

/// Sampler units: the input map, the input gate, the residual map, the output gate.
/// The Input pass reads the caller's 2D picture on unit 0.
constexpr int kUnitIn = 0, kUnitInGate = 1, kUnitResidual = 2, kUnitOutGate = 3;
constexpr int kUnitCount = 4;

/// Programs by PassKind, except that slot RowMean holds the plain 1×1 convolution
/// (row means run in the gate program); then the convolution writing 8 groups a draw.
constexpr int kPointwiseProgram = static_cast<int>(PassKind::RowMean);
constexpr int kWideConvProgram = static_cast<int>(PassKind::TransposeConv) + 1;
constexpr int kProgramCount = kWideConvProgram + 1;

/// The program a pass of `kind` runs when no faster one applies.
inline int programOf(PassKind kind) {
    return kind == PassKind::RowMean ? static_cast<int>(PassKind::Gate) : static_cast<int>(kind);
}

/// The NetUniforms in `program`'s table, as bits (1 << NetUniform).
uint32_t uniformsOf(int program);

struct GlNetPrograms {
    uint32_t ids[kProgramCount] = {};                        ///< see kProgramCount; 0 = none
    int32_t locations[kProgramCount][kNetUniformCount] = {}; ///< -1 where not in the table

    /// Compiles and links every program and looks up its table; on failure logs why
    /// (ShaderFailed, LinkFailed or NoActiveUniform) and leaves nothing alive.
    /// Binds nothing (samplers set per program).
    bool create();
    /// Deletes the programs; safe twice.
    void release();
};

} // namespace fx::nn
