#pragma once
// The subject keys: one row per "Subject Key" option. The option list and the GLSL
// constants come from this table; the keying itself is matteOf (the common chunk) for
// the keys that look at one pixel, and keyMatte in shaders/input.glsl for the person
// key, whose programs are built apart (the first time the key is used).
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
    {"Input Alpha (keyed)", "INPUT_ALPHA"},
    {"Bright Subject", "BRIGHT"},
    {"Dark Subject", "DARK"},
    {"Green Screen", "GREEN_SCREEN"},
    {"Blue Screen", "BLUE_SCREEN"},
    {"Whole Picture", "WHOLE_PICTURE"},
    {"Person (AI)", "PERSON"},
};

inline constexpr int kKeyCount = int(std::size(kKeys));
inline constexpr int32_t kWholePicture = 5; // keys nothing out: no floor to find
inline constexpr int32_t kPersonKey = 6;    // the person net's matte (effect/person/)

/// Where the passes that key take the matte from: each has a program for both.
enum KeySource : int32_t {
    kPixelKey = 0,       // matteOf of each input pixel, the mode a uniform
    kPersonMatteKey = 1, // the person matte texture, shaped by threshold and softness
};
inline constexpr int kKeySourceCount = 2;

inline KeySource keySourceOf(int32_t key) {
    return key == kPersonKey ? kPersonMatteKey : kPixelKey;
}

/// "#define PERSON_MATTE 0|1" for the programs of a key source.
std::string keySourceDefine(KeySource source);

/// The "Subject Key" options in table order.
std::vector<std::string> keyOptions();

/// "#define KEY_<glslName> <index>" for every key, one per line.
std::string keyDefinesGlsl();

} // namespace blazonet
