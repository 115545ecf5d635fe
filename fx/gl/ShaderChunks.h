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

/// A window's light normalised before a net sees it (white balance, level stretch and gamma
/// from the window's own statistics, dim windows only): lightOf, lightPack, lightUnpack,
/// lightApply.
extern const char* const kLightChunk;

/// The chunks every ShaderProgram expands: "common", "msdf", "area" and "light".
std::vector<ShaderChunk> toolkitChunks();

} // namespace fx
