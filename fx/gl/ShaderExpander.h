#pragma once
// The one expander of include markers in GLSL: a line "//#include <marker>" is replaced by
// the text of the chunk of that name. Every layer's shader sources go through it.
#include <string>
#include <vector>

namespace fx {

struct ShaderChunk {
    const char* marker;    // the name after "//#include "
    std::string text;      // put where the marker stood; the line's newline stays
    bool required = false; // the source must hold the marker
};

/// What to do with a marker line no chunk names: keep it for a later expansion, or refuse it.
enum class OtherMarkers { Keep, Refuse };

/// Replaces each chunk's marker line in `source`. False, with the reason in `error`, when a
/// marker appears twice, a required one is absent, or (Refuse) a marker names no chunk;
/// `source` is then unspecified.
bool expandShaderChunks(std::string& source, const std::vector<ShaderChunk>& chunks,
                        OtherMarkers others, std::string& error);

} // namespace fx
