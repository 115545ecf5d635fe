/*
 * Compiles the six matte shaders as one set and prepares their uniform tables. build compiles each
 * program in turn, looks up each program's value uniforms into the shared MatteUniforms and points
 * its samplers at the fixed MatteUnits; any failure releases everything, so the set ends complete
 * or empty.
 */
#include "effect/person/MattePrograms.h"

#include "effect/person/MatteShaders.h"
#include "fx/gl/Gl.h"
#include "fx/gl/UniformLookup.h"

namespace blazonet::person {

namespace {

struct Sampler {
    const char* name;
    int unit;
};

// Looks the values up and ties each sampler to its unit; false when any is not active.
template <size_t N, size_t M>
bool bindTable(const fx::ShaderProgram& program, const char* name,
               const fx::UniformLookup (&values)[N], const Sampler (&samplers)[M]) {
    // The sampler locations live only for this call, since each is used once here to set its unit.
    int32_t at[M] = {};
    fx::UniformLookup rows[M] = {};
    for (size_t s = 0; s < M; ++s)
        rows[s] = {samplers[s].name, &at[s]};
    const bool found =
        fx::lookUpUniforms(program.id, name, values) && fx::lookUpUniforms(program.id, name, rows);
    if (!found) return false;
    for (size_t s = 0; s < M; ++s)
        glProgramUniform1i(program.id, at[s], samplers[s].unit);
    return true;
}

} // namespace

MatteSources embeddedMatteSources() {
    using namespace person_shaders;
    // The order must follow MatteSources' fields: area, prob, stats, coeffs, blur, final.
    return {matte_area_frag,   matte_prob_frag, matte_stats_frag,
            matte_coeffs_frag, matte_blur_frag, matte_final_frag};
}

bool MattePrograms::build(const MatteSources& sources) {
    struct Entry {
        fx::ShaderProgram& program;
        const char* source;
        const char* name;
    };
    const Entry entries[] = {
        {area, sources.area, "matte_area"},    {prob, sources.prob, "matte_prob"},
        {stats, sources.stats, "matte_stats"}, {coeffs, sources.coeffs, "matte_coeffs"},
        {blur, sources.blur, "matte_blur"},    {final, sources.final, "matte_final"},
    };
    for (const Entry& entry : entries) {
        if (!entry.program.build(entry.source, entry.name)) {
            // This also releases the programs built before the failing one.
            release();
            return false;
        }
    }
    using U = MatteUnits;
    MatteUniforms& u = uniforms;
    // The chained && stops at the first table that fails, leaving later locations at -1 until
    // release resets them all.
    const bool tables =
        bindTable(area, "matte_area", {{"uMaxUV", &u.area.maxUV}, {"uOutSize", &u.area.outSize}},
                  {Sampler{"uSrc", U::kAreaSource}}) &&
        bindTable(prob, "matte_prob", {{"uOutSize", &u.prob.outSize}},
                  {Sampler{"uProb", U::kProb}, Sampler{"uGuideNow", U::kGuideNow},
                   Sampler{"uGuideThen", U::kGuideThen}}) &&
        bindTable(stats, "matte_stats", {{"uRadius", &u.stats.radius}},
                  {Sampler{"uGuide", U::kStatsGuide}, Sampler{"uProb", U::kStatsProb}}) &&
        bindTable(coeffs, "matte_coeffs",
                  {{"uRadius", &u.coeffs.radius}, {"uEpsilon", &u.coeffs.epsilon}},
                  {Sampler{"uMeanIp", U::kMeans}, Sampler{"uMeanIxp", U::kMeans + 1},
                   Sampler{"uMeanIIa", U::kMeans + 2}, Sampler{"uMeanIIb", U::kMeans + 3}}) &&
        bindTable(blur, "matte_blur", {{"uStep", &u.blur.step}, {"uRadius", &u.blur.radius}},
                  {Sampler{"uSrc", U::kBlurSource}}) &&
        bindTable(final, "matte_final",
                  {{"uMaxUV", &u.final.maxUV},
                   {"uOutSize", &u.final.outSize},
                   {"uShare", &u.final.share},
                   {"uFirst", &u.final.first}},
                  {Sampler{"uIn", U::kInput}, Sampler{"uCoeffs", U::kCoeffs},
                   Sampler{"uMotion", U::kMotion}, Sampler{"uPrev", U::kPrevious}});
    if (!tables) release();
    return tables;
}

void MattePrograms::release() {
    area.release();
    prob.release();
    stats.release();
    coeffs.release();
    blur.release();
    final.release();
    // Resetting puts every location back to -1.
    uniforms = MatteUniforms{};
}

} // namespace blazonet::person
