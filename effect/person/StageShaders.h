#pragma once
// Fragment shader sources of the stage key, embedded from effect/person/shaders/*.glsl at
// build time.

namespace blazonet::person_shaders {

extern const char* const stage_crop_frag;  // a window of a picture, area-averaged, black outside
extern const char* const stage_paste_frag; // an answer put back at its window
extern const char* const stage_light_params_frag; // a window's light normalisation, packed
extern const char* const stage_light_apply_frag;  // a window with its light normalised

} // namespace blazonet::person_shaders
