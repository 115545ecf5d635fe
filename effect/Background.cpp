/*
 * Chooses the output's background colour for a frame from the Background mode, the look table and
 * the step index, then premultiplies it and flashes it toward white. backgroundColor gives the
 * straight colour, flashedBackground turns it into the fill, and drawBackground clears the
 * viewport with it, with blending turned off.
 */
#include "effect/Background.h"

#include "effect/Looks.h"

namespace blazonet {

namespace {

constexpr Rgba kBlack{0, 0, 0, 1};

Rgba opaque(const fx::Rgb& c) {
    return {c.r, c.g, c.b, 1};
}

// A look outside the table falls back to the accent. With BlackEveryThirdStep, steps 0, 3 and 6
// are black, while step 4 (4 % 3 = 1) takes the accent.
Rgba autoFlashColor(int32_t look, int32_t step, const fx::Rgb& accent) {
    if (look < 0 || look >= kLookCount) return opaque(accent);
    switch (kLooks[look].autoFlash) {
    case FlashRule::Black:
        return kBlack;
    case FlashRule::BlackEveryThirdStep:
        return step % 3 == 0 ? kBlack : opaque(accent);
    default:
        return opaque(accent);
    }
}

} // namespace

Rgba backgroundColor(int32_t mode, int32_t look, int32_t step, const fx::Rgb& accent,
                     const fx::Rgb& custom) {
    switch (mode) {
    case kAutoFlash:
        return autoFlashColor(look, step, accent);
    case kAccentBackground:
        return look >= 0 && look < kLookCount && kLooks[look].blackOnAccent ? kBlack
                                                                            : opaque(accent);
    case kBlackBackground:
        return kBlack;
    case kWhiteBackground:
        return {1, 1, 1, 1};
    case kCustomBackground:
        return opaque(custom);
    // Transparent and any unknown mode give all zeros, which stay zero after premultiplying and
    // flashing, because the flash moves each channel toward alpha.
    default:
        return {0, 0, 0, 0};
    }
}

Rgba premultiplied(const Rgba& c) {
    return {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
}

Rgba flashedBackground(const Rgba& color, float flash) {
    // mix(background, white * alpha, flash), as the shader did per pixel.
    const Rgba bg = premultiplied(color);
    // Premultiplied white is (a, a, a), so each channel moves toward alpha while alpha itself is
    // kept: red (1, 0, 0, 1) with flash 0.5 gives (1, 0.5, 0.5, 1).
    const auto toward = [&](float c) { return c + (bg.a - c) * flash; };
    return {toward(bg.r), toward(bg.g), toward(bg.b), bg.a};
}

void drawBackground(fx::FrameBracket& gl, const Rgba& fill, int width, int height) {
    const float rgba[4] = {fill.r, fill.g, fill.b, fill.a};
    gl.blendOff();
    gl.clearViewport(rgba, width, height);
}

} // namespace blazonet
