#pragma once
// A program's uniforms named once, their locations looked up once when it is built.
// Every row must be an active uniform of the program: a name the shader lacks (or the
// compiler dropped) fails the build with a message, instead of being skipped each frame.
#include <cstddef>
#include <cstdint>

namespace fx {

struct UniformLookup {
    const char* name;
    int32_t* location; // set to the name's location, -1 when it is not active
};

/// Looks every row up in `program`; false, with one NoActiveUniform item per missing name
/// logged under `programName`, when any row is not an active uniform.
bool lookUpUniforms(uint32_t program, const char* programName, const UniformLookup* rows,
                    size_t count);

template <size_t N>
bool lookUpUniforms(uint32_t program, const char* programName, const UniformLookup (&rows)[N]) {
    return lookUpUniforms(program, programName, rows, N);
}

} // namespace fx
