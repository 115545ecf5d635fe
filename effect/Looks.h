#pragma once
// The performer looks: one row per look. The "Look" option list, the look count, the
// "Auto Flash" background and the GLSL constants of the performer shader all come from
// this table; a new look is a value of Look, a row here and its branch in
// shaders/person.frag.glsl. Hosts save the option by index: looks are only appended.
#include "effect/OptionRows.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace blazonet {

/// The "Auto Flash" background behind a look.
enum class FlashRule : uint8_t {
    Accent,              // the accent colour
    Black,               // black: the look carries the accent itself
    BlackEveryThirdStep, // black on every third word step, the accent otherwise
};

/// Look numbers: the option index minus one (after "Auto Cut").
enum Look : int32_t {
    kNatural,
    kWhitePoster,
    kBlackSilhouette,
    kAccentSilhouette,
    kAccentRim,
    kAccentOffset,
    kNegative,
    kTriTone,
    kLookCount,
};

/// "Look" option indices: "Auto Cut", then look L at L + 1.
enum LookOption : int32_t {
    kAutoCut,
};

constexpr LookOption lookOption(Look look) {
    return LookOption(int32_t(look) + 1);
}

struct LookRow {
    const char* name;     // "Look" option name, as hosts show it
    Look value;           // its number
    const char* glslName; // LOOK_<glslName> in the shaders
    FlashRule autoFlash;  // background under "Auto Flash"
    bool blackOnAccent;   // under "Accent Color" the background turns black
    bool wholePixelTaps;  // its neighbour taps lie kPosterTapPixels apart: its "_on_texels"
                          // program fetches them too, on frames where they land on texel centres
};

/// White Poster's neighbour distance, in pixels of a 1080-line frame.
inline constexpr int kPosterTapPixels = 6;

/// In "Look" option order after "Auto Cut"; the index is the look's number everywhere.
inline constexpr LookRow kLooks[] = {
    {"Natural", kNatural, "NATURAL", FlashRule::Accent, false, false},
    {"White Poster", kWhitePoster, "WHITE_POSTER", FlashRule::BlackEveryThirdStep, false, true},
    {"Black Silhouette", kBlackSilhouette, "BLACK_SILHOUETTE", FlashRule::Accent, false, false},
    {"Accent Silhouette", kAccentSilhouette, "ACCENT_SILHOUETTE", FlashRule::Black, true, false},
    {"Accent Rim", kAccentRim, "ACCENT_RIM", FlashRule::Black, false, false},
    {"Accent Offset", kAccentOffset, "ACCENT_OFFSET", FlashRule::Black, false, false},
    {"Negative", kNegative, "NEGATIVE", FlashRule::Accent, false, false},
    {"Tri-Tone", kTriTone, "TRI_TONE", FlashRule::Black, false, false},
};
static_assert(rowsFollowValues(kLooks, kLookCount));

/// Look number of a name in the table, -1 when absent (tests and tools name looks).
int lookNamed(const char* name);

/// The "Look" options: "Auto Cut", then every look in table order.
std::vector<std::string> lookOptions();

/// "#define LOOK_<glslName> <index>" for every look, one per line, and POSTER_TAP_PX.
std::string lookDefinesGlsl();

/// Whether each output pixel's centre lands on an input texel's centre: the input's used size
/// is the output's.
bool pixelsLandOnTexels(int32_t inputWidth, int32_t inputHeight, int32_t outputWidth,
                        int32_t outputHeight);

/// Whether taps kPosterTapPixels (of a 1080-line frame) from an output pixel's centre land on
/// input texel centres: pixels land on texels and the distance is whole pixels.
bool tapsLandOnTexels(int32_t inputWidth, int32_t inputHeight, int32_t outputWidth,
                      int32_t outputHeight);

/// Whether `look`'s "_on_texels" program draws this frame the pixels its filtered one would.
bool lookDrawsOnTexels(int look, int32_t inputWidth, int32_t inputHeight, int32_t outputWidth,
                       int32_t outputHeight);

} // namespace blazonet
