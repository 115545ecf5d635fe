#pragma once
// Fragment shader sources of the stage key, embedded from effect/person/shaders/*.glsl at
// build time.

namespace blazonet::person_shaders {

extern const char* const stage_crop_frag;  // a window of a picture, area-averaged, black outside
extern const char* const stage_paste_frag; // an answer put back at its window

} // namespace blazonet::person_shaders
