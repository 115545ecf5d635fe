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
    std::string log; // info log of the last failed compile or link

    /// Releases, then builds from `fragment` and `vertex` (null: the full-screen vertex
    /// shader), both with the toolkit's chunks expanded (any other marker fails the
    /// build). Failures go to standard error
    /// under `name` ("?" when null).
    bool build(const char* fragment, const char* name, const char* vertex = nullptr);
    /// Deletes the program and empties the cache; the log stays.
    void release();
    /// Makes the program current (no program when not built).
    void use() const;
    /// Location of `name`, -1 when absent; GL is asked once per name and build.
    int32_t uniformLocation(const char* name);
};

/// Compiles one stage; on failure appends the info log to `log` and returns 0.
uint32_t compileShader(uint32_t stage, const std::string& source, std::string& log);

} // namespace fx
