#include "effect/person/MattePrograms.h"

#include "effect/person/MatteShaders.h"

namespace blazonet::person {

MatteSources embeddedMatteSources() {
    using namespace person_shaders;
    return {matte_area_frag,   matte_prob_frag, matte_stats_frag,
            matte_coeffs_frag, matte_blur_frag, matte_final_frag};
}

bool MattePrograms::build(const MatteSources& sources) {
    const bool built =
        area.build(sources.area, "matte_area") && prob.build(sources.prob, "matte_prob") &&
        stats.build(sources.stats, "matte_stats") && coeffs.build(sources.coeffs, "matte_coeffs") &&
        blur.build(sources.blur, "matte_blur") && final.build(sources.final, "matte_final");
    if (!built) release();
    return built;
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
