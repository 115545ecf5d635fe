#pragma once
// Fragment shader sources of the effect, embedded from effect/shaders/*.glsl at build time.

namespace blazonet::shaders {

extern const char* const bg_frag;     // background and floor shadow
extern const char* const person_frag; // performer looks and the mix pass-through
extern const char* const cols_frag;   // lowest subject point per column
extern const char* const feet_frag;   // eased floor estimate

} // namespace blazonet::shaders
