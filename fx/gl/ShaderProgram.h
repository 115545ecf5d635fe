#pragma once
// A linked GL program built from GLSL sources with include chunks, plus a cache of
// uniform locations by name. Destroying it frees the cache, not the GL program.
#include <cstdint>
#include <string>
#include <unordered_map>

namespace fx {

struct ShaderProgram {
    uint32_t id = 0;                                       // GL program name; 0 = not built
    std::unordered_map<std::string, int32_t> uniformCache; // -1 cached for absent names
    std::string error; // why the last build failed; empty after a success

    /// Releases, then builds from `fragment` and `vertex` (null: the full-screen vertex
    /// shader), both with the toolkit's chunks expanded (any other marker fails the
    /// build). A failure is logged under `name` ("?" when null).
    bool build(const char* fragment, const char* name, const char* vertex = nullptr);
    /// Deletes the program and empties the cache; the error stays.
    void release();
    /// Makes the program current (no program when not built).
    void use() const;
    /// Location of `name`, -1 when absent; GL is asked once per name and build.
    int32_t uniformLocation(const char* name);
};

} // namespace fx
