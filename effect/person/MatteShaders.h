#pragma once
// Fragment shader sources of the person matte, embedded from effect/person/shaders/*.glsl
// at build time.

namespace blazonet::person_shaders {

extern const char* const matte_area_frag;   // area-average downscale
extern const char* const matte_prob_frag;   // net probability onto the guide grid
extern const char* const matte_stats_frag;  // guided filter: row means of the products
extern const char* const matte_coeffs_frag; // column means, then the linear model a, b
extern const char* const matte_blur_frag;   // box mean of a, b along one axis
extern const char* const matte_final_frag;  // a·I + b at output size, steadied over time

} // namespace blazonet::person_shaders
