#include "effect/person/MattePrograms.h"

#include "effect/person/MatteShaders.h"

namespace blazonet::person {

MatteSources embeddedMatteSources() {
    using namespace person_shaders;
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
            release();
            return false;
        }
    }
    return true;
}

void MattePrograms::release() {
    area.release();
    prob.release();
    stats.release();
    coeffs.release();
    blur.release();
    final.release();
}

} // namespace blazonet::person
