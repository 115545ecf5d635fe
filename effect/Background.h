#pragma once
// The background: its colour chosen per frame from the "Background" mode, the look and
// the word step, with the beat flash, filled into the output by a clear.
#include "effect/OptionRows.h"
#include "fx/ParameterRegistry.h"
#include "fx/gl/FrameBracket.h"

#include <cstdint>

namespace blazonet {

struct Rgba {
    float r, g, b, a;
};

/// "Background" option indices.
enum BackgroundMode : int32_t {
    kAutoFlash = 0,
    kAccentBackground = 1,
    kBlackBackground = 2,
    kWhiteBackground = 3,
    kCustomBackground = 4,
    kTransparentBackground = 5,
    kBackgroundModeCount,
};

inline constexpr OptionRow<BackgroundMode> kBackgroundOptions[] = {
    {"Auto Flash", kAutoFlash},          {"Accent Color", kAccentBackground},
    {"Black", kBlackBackground},         {"White", kWhiteBackground},
    {"Custom Color", kCustomBackground}, {"Transparent", kTransparentBackground},
};
static_assert(rowsFollowValues(kBackgroundOptions, kBackgroundModeCount));

/// Straight background colour for a "Background" index, this frame's look and step.
Rgba backgroundColor(int32_t mode, int32_t look, int32_t step, const fx::Rgb& accent,
                     const fx::Rgb& custom);

/// The colour scaled by its alpha.
Rgba premultiplied(const Rgba& c);

/// The premultiplied colour the output is filled with: `color` flashed toward white by
/// `flash` (the flash envelope times "Beat Flash").
Rgba flashedBackground(const Rgba& color, float flash);

/// Replaces the whole output (the viewport) with `fill`, premultiplied.
void drawBackground(fx::FrameBracket& gl, const Rgba& fill, int width, int height);

} // namespace blazonet
