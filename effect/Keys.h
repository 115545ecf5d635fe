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
    bool shaped;          // "Key Threshold" and "Key Softness" shape its matte
};

inline constexpr KeyRow kKeys[] = {
    {"Input Alpha (keyed)", kInputAlphaKey, "INPUT_ALPHA", kFromPixel, KeyMatte::Subject, false},
    {"Bright Subject", kBrightKey, "BRIGHT", kFromPixel, KeyMatte::Subject, true},
    {"Dark Subject", kDarkKey, "DARK", kFromPixel, KeyMatte::Subject, true},
    {"Green Screen", kGreenScreenKey, "GREEN_SCREEN", kFromPixel, KeyMatte::Subject, true},
    {"Blue Screen", kBlueScreenKey, "BLUE_SCREEN", kFromPixel, KeyMatte::Subject, true},
    {"Whole Picture", kWholePicture, "WHOLE_PICTURE", kFromPixel, KeyMatte::Nothing, false},
    {"Person (AI)", kPersonKey, "PERSON", unit::kPersonMatte, KeyMatte::Subject, true},
};
static_assert(rowsFollowValues(kKeys, kSubjectKeyCount));
static_assert(
    [] {
        for (const KeyRow& key : kKeys)
            if (key.matteUnit != kFromPixel && !key.shaped) return false;
        return true;
    }(),
    "a key with a matte texture is shaped by the threshold (its uniform table assumes so)");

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

/// The program family a key is drawn with: one per key, its key compiled in (a uniform
/// choosing among keys would have a software rasteriser run every key's arithmetic for
/// every tap), built the first time the key is used. The first key's family, kPixelKey,
/// is built on the first frame and also holds the programs every key shares.
using KeySource = int32_t;
inline constexpr KeySource kPixelKey = 0;

/// A key number outside the table draws as the first key.
constexpr KeySource keySourceOf(int32_t key) {
    return key >= 0 && key < kKeyCount ? key : kPixelKey;
}

inline constexpr int kKeySourceCount = kKeyCount;

/// The keys drawn by the programs of a family, in table order.
std::vector<int32_t> keysOf(KeySource source);

/// "" for the first key's programs, else "_by_<key>".
std::string keySourceSuffix(KeySource source);

/// The key functions of a family's programs, for the text after the tables marker:
/// KEY_TEXTURE (1 when the key reads a matte texture), its key's branches of
/// shaders/keys.glsl, and keyedMatte and keyedDespill calling them.
std::string keySourceGlsl(KeySource source);

/// One key's branches of shaders/keys.glsl as the functions keyMatte_<glslName> and
/// keyDespill_<glslName>.
std::string keyBranchGlsl(int32_t key);

/// "#define KEY_<glslName> <index>" for every key, one per line.
std::string keyDefinesGlsl();

} // namespace blazonet
