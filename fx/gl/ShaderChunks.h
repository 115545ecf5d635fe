#pragma once
// GLSL text shared between shaders, inserted at marker lines after "#version".
#include "fx/gl/ShaderExpander.h"

#include <vector>

namespace fx {

/// Colour functions: luma, unpremul, median3.
extern const char* const kCommonChunk;
/// MSDF sampling for text: msdfScreenRange, msdfSample, msdfCoverage (needs `common`).
extern const char* const kMsdfChunk;

/// Area averaging over a pixel footprint: areaCover, areaMean.
extern const char* const kAreaChunk;

/// The chunks every ShaderProgram expands: "common", "msdf" and "area".
std::vector<ShaderChunk> toolkitChunks();

} // namespace fx
