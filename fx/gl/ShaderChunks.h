#pragma once
// GLSL text shared between shaders, inserted at marker lines after "#version".
#include "fx/gl/ShaderExpander.h"

#include <vector>

namespace fx {

/// Colour functions: luma, unpremul, median3.
extern const char* const kCommonChunk;
/// MSDF sampling for text: msdfScreenRange, msdfSample, msdfCoverage (needs `common`).
extern const char* const kMsdfChunk;

/// The chunks every ShaderProgram expands: "common" and "msdf".
std::vector<ShaderChunk> toolkitChunks();

} // namespace fx
