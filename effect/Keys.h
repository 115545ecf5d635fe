#pragma once
// The subject keys: one row per "Subject Key" option. The option list, the KEY_* GLSL
// names and the program families come from this table; a key's matte is its branch in
// shaders/keys.glsl, compiled into the programs of its family, and a row without a
// branch fails to build (#error).
#include "effect/OptionRows.h"
#include "effect/TextureUnits.h"

#include <cstdint>
#include <string>
#include <vector>

namespace blazonet {

/// "Subject Key" option indices.
enum SubjectKey : int32_t {
    kInputAlphaKey,
    kBrightKey,
    kDarkKey,
    kGreenScreenKey,
    kBlueScreenKey,
    kWholePicture,
    kPersonKey, // the person net's matte (effect/person/)
    kSubjectKeyCount,
};

/// matteUnit of a key that looks at each input pixel alone.
inline constexpr int32_t kFromPixel = -1;

/// What a key's matte holds.
enum class KeyMatte : uint8_t {
    Subject, // the subject apart from its background: a floor under it to find
    Nothing, // keys nothing out: the whole picture is the subject, no floor to find
};

struct KeyRow {
    const char* name;     // "Subject Key" option name, as hosts show it
    SubjectKey value;     // its option index
    const char* glslName; // KEY_<glslName> in the shaders
    int32_t matteUnit;    // kFromPixel, or the unit its own matte texture is read from
    KeyMatte keys;        // what it keys out
};

inline constexpr KeyRow kKeys[] = {
    {"Input Alpha (keyed)", kInputAlphaKey, "INPUT_ALPHA", kFromPixel, KeyMatte::Subject},
    {"Bright Subject", kBrightKey, "BRIGHT", kFromPixel, KeyMatte::Subject},
    {"Dark Subject", kDarkKey, "DARK", kFromPixel, KeyMatte::Subject},
    {"Green Screen", kGreenScreenKey, "GREEN_SCREEN", kFromPixel, KeyMatte::Subject},
    {"Blue Screen", kBlueScreenKey, "BLUE_SCREEN", kFromPixel, KeyMatte::Subject},
    {"Whole Picture", kWholePicture, "WHOLE_PICTURE", kFromPixel, KeyMatte::Nothing},
    {"Person (AI)", kPersonKey, "PERSON", unit::kPersonMatte, KeyMatte::Subject},
};
static_assert(rowsFollowValues(kKeys, kSubjectKeyCount));

inline constexpr int kKeyCount = int(std::size(kKeys));

/// A key's row; an index outside the table gets the first row.
constexpr const KeyRow& keyRow(int32_t key) {
    return kKeys[key >= 0 && key < kKeyCount ? key : 0];
}

/// Whether the automatic floor has a subject's feet to look for under `key`.
constexpr bool keyHasFloor(int32_t key) {
    return keyRow(key).keys == KeyMatte::Subject;
}

/// The key a frame falls back to when its key's own matte cannot be made: the first that
/// keys nothing out, and so needs no matte.
constexpr SubjectKey fallbackKey() {
    for (const KeyRow& key : kKeys)
        if (key.keys == KeyMatte::Nothing && key.matteUnit == kFromPixel) return key.value;
    return kKeys[0].value;
}

/// The program family a key is drawn with: kPixelKey for every key that looks at one pixel
/// (one program for all, the key a uniform), then one per key with a matte texture, in
/// table order (its key compiled in, built the first time the key is used).
using KeySource = int32_t;
inline constexpr KeySource kPixelKey = 0;

constexpr KeySource keySourceOf(int32_t key) {
    KeySource textured = 0;
    for (int i = 0; i < kKeyCount; ++i) {
        if (kKeys[i].matteUnit == kFromPixel) continue;
        ++textured;
        if (i == key) return textured;
    }
    return kPixelKey;
}

/// One family for the pixel keys, one for each key with a matte texture.
constexpr int keySourceCount() {
    int count = 1;
    for (const KeyRow& key : kKeys)
        count += key.matteUnit != kFromPixel;
    return count;
}
inline constexpr int kKeySourceCount = keySourceCount();

/// The keys drawn by the programs of a family, in table order.
std::vector<int32_t> keysOf(KeySource source);

/// "" for the pixel keys' programs, else "_by_<key>" for a key with its own matte.
std::string keySourceSuffix(KeySource source);

/// The key functions of a family's programs, for the text after the tables marker:
/// KEY_TEXTURE (1 when the family reads a matte texture), each of its keys' branches of
/// shaders/keys.glsl, and keyedMatte and keyedDespill choosing among them.
std::string keySourceGlsl(KeySource source);

/// One key's branches of shaders/keys.glsl as the functions keyMatte_<glslName> and
/// keyDespill_<glslName>.
std::string keyBranchGlsl(int32_t key);

/// "#define KEY_<glslName> <index>" for every key, one per line.
std::string keyDefinesGlsl();

} // namespace blazonet
