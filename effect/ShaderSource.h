#pragma once
// The effect's GLSL as compiled: each source in shaders/ with its include markers
// filled from the C++ tables, so the shaders and the tables cannot drift apart.
//   "//#include tables"  LOOK_*, KEY_* and FLOOR_COLUMNS defines (+ extra lines)
//   "//#include input"   the input and subject-key declarations (shaders/input.glsl)
// Other markers ("common", "msdf") are left for ShaderProgram::build.
#include <string>

namespace blazonet {

/// Fragment and vertex sources of the effect, embedded from shaders/*.glsl.
namespace shaders {
extern const char* const input;
extern const char* const person_frag;
extern const char* const shadow_vert;
extern const char* const shadow_frag;
extern const char* const copy_frag;
extern const char* const cols_frag;
extern const char* const feet_frag;
extern const char* const word_frag;
} // namespace shaders

/// The defines every effect shader sees, one per line.
std::string tableDefinesGlsl();

/// `source` with its "tables" marker replaced by the table defines followed by `extra`,
/// and its "input" marker by the input chunk. Empty, which fails the build, when a marker
/// appears twice or `extra` is given and the "tables" marker is missing (logged).
std::string effectShaderSource(const char* source, const std::string& extra = {});

} // namespace blazonet
