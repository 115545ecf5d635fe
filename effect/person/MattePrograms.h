#pragma once
// The person matte's GL programs, built together: either all of them or none. Each has
// a table of its uniforms, looked up once at build; samplers are tied to their units
// there too, so a frame sets only values.
#include <cstdint>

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

/// Uniform locations by program (samplers are set at build and not listed).
struct MatteUniforms {
    struct {
        int32_t maxUV = -1, outSize = -1;
    } area;
    struct {
        int32_t outSize = -1;
    } prob;
    struct {
        int32_t radius = -1;
    } stats;
    struct {
        int32_t radius = -1, epsilon = -1;
    } coeffs;
    struct {
        int32_t step = -1, radius = -1;
    } blur;
    struct {
        int32_t maxUV = -1, outSize = -1, share = -1, first = -1;
    } final;
};

/// Texture units of the programs' samplers.
struct MatteUnits {
    static constexpr int kAreaSource = 0;
    static constexpr int kProb = 0, kGuideNow = 1, kGuideThen = 2;
    static constexpr int kStatsGuide = 0, kStatsProb = 1;
    static constexpr int kMeans = 0; // uMeanIp, uMeanIxp, uMeanIIa, uMeanIIb on 0 to 3
    static constexpr int kBlurSource = 0;
    static constexpr int kInput = 0, kCoeffs = 1, kMotion = 2, kPrevious = 3;
};

struct MattePrograms {
    fx::ShaderProgram area;
    fx::ShaderProgram prob;
    fx::ShaderProgram stats;
    fx::ShaderProgram coeffs;
    fx::ShaderProgram blur;
    fx::ShaderProgram final;
    MatteUniforms uniforms;

    /// Builds every program and looks up its table; on any failure (a build reported by
    /// ShaderProgram, a uniform that is not active reported by name) releases all.
    bool build(const MatteSources& sources);
    /// Deletes every program; safe twice.
    void release();
};

} // namespace blazonet::person
