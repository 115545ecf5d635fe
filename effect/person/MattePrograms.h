#pragma once
// The person matte's GL programs, built together: either all of them or none.
#include "fx/gl/ShaderProgram.h"

namespace blazonet::person {

/// GLSL of each program; a caller may swap one (a test breaks one to see the failure path).
struct MatteSources {
    const char* area;
    const char* prob;
    const char* stats;
    const char* coeffs;
    const char* blur;
    const char* final;
};

/// The embedded sources.
MatteSources embeddedMatteSources();

struct MattePrograms {
    fx::ShaderProgram area;
    fx::ShaderProgram prob;
    fx::ShaderProgram stats;
    fx::ShaderProgram coeffs;
    fx::ShaderProgram blur;
    fx::ShaderProgram final;

    /// Builds every program; on any failure (reported by ShaderProgram) releases all.
    bool build(const MatteSources& sources);
    /// Deletes every program; safe twice.
    void release();
};

} // namespace blazonet::person
