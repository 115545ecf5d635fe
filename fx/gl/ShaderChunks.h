#pragma once
// GLSL text shared between shaders, inserted at marker lines after "#version".
#include <string>

namespace fx {

/// Colour functions: luma, unpremul, median3.
extern const char* const kCommonChunk;
/// MSDF sampling for text: msdfScreenRange, msdfSample, msdfCoverage (needs `common`).
extern const char* const kMsdfChunk;

extern const char* const kCommonMarker; // "//#include common"
extern const char* const kMsdfMarker;   // "//#include msdf"

/// Copy of `source` with the first "//#include common" replaced by the common chunk.
std::string expandIncludes(const std::string& source);
/// Copy of `source` with the first "//#include msdf" replaced by the msdf chunk.
std::string expandMsdfInclude(const std::string& source);

} // namespace fx
