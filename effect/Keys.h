#pragma once
// The subject keys: one row per "Subject Key" option. The option list and the GLSL
// constants come from this table; the keying itself is matteOf (the common chunk) for
// the keys that look at one pixel, and keyMatte in shaders/input.glsl for the rest.
#include <cstdint>
#include <string>
#include <vector>

namespace blazonet {

struct KeyRow {
    const char* name;     // "Subject Key" option name, as hosts show it
    const char* glslName; // KEY_<glslName> in the shaders
};

/// In option order; the index is the key's mode number in the shaders.
inline constexpr KeyRow kKeys[] = {
    {"Input Alpha (keyed)", "INPUT_ALPHA"}, {"Bright Subject", "BRIGHT"},
    {"Dark Subject", "DARK"},               {"Green Screen", "GREEN_SCREEN"},
    {"Blue Screen", "BLUE_SCREEN"},         {"Whole Picture", "WHOLE_PICTURE"},
};

inline constexpr int kKeyCount = int(std::size(kKeys));
inline constexpr int32_t kWholePicture = 5; // keys nothing out: no floor to find

/// The "Subject Key" options in table order.
std::vector<std::string> keyOptions();

/// "#define KEY_<glslName> <index>" for every key, one per line.
std::string keyDefinesGlsl();

} // namespace blazonet
