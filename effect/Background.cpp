#include "effect/Background.h"

#include "effect/Performer.h"

#include <algorithm>

namespace blazonet {

namespace {

constexpr Rgba kBlack{0, 0, 0, 1};

Rgba opaque(const fx::Rgb& c) {
    return {c.r, c.g, c.b, 1};
}

/// "Auto Flash": black behind the looks that carry the accent themselves.
Rgba autoFlashColor(int32_t look, int32_t step, const fx::Rgb& accent) {
    switch (look) {
    case kWhitePoster:
        return step % 3 == 0 ? kBlack : opaque(accent);
    case kAccentSilhouette:
    case kAccentRim:
    case kAccentOffset:
    case kTriTone:
        return kBlack;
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
        return look == kAccentSilhouette ? kBlack : opaque(accent);
    case kBlackBackground:
        return kBlack;
    case kWhiteBackground:
        return {1, 1, 1, 1};
    case kCustomBackground:
        return opaque(custom);
    default:
        return {0, 0, 0, 0};
    }
}

Rgba premultiplied(const Rgba& c) {
    return {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
}

void drawBackground(fx::GlState& gl, fx::ShaderProgram& program, const fx::FrameContext& frame,
                    const SubjectKey& key, const BackgroundSettings& settings,
                    uint32_t floorEstimate, bool autoFloorRan) {
    gl.bindHostTarget(frame.outputWidth, frame.outputHeight);
    gl.blendOff();
    program.use();
    gl.bindTexture(0, frame.inputTexture);
    gl.bindTexture(3, autoFloorRan ? floorEstimate : 0);

    const Rgba bg = premultiplied(settings.color);
    const float width = float(frame.outputWidth);
    const float height = float(frame.outputHeight);
    setInputUniforms(program, frame, key);
    setVec4(program, "uBg", bg.r, bg.g, bg.b, bg.a);
    setFloat(program, "uShadow", settings.shadow);
    setFloat(program, "uShLen", settings.shadowLength * 2.2f + 0.3f);
    setFloat(program, "uShSlope", settings.shadowSlope);
    setFloat(program, "uFloorY", settings.floorY);
    setFloat(program, "uAspect", width / std::max(height, 1.0f));
    setVec2(program, "uPx", 1.0f / width, 1.0f / height);
    setFloat(program, "uFlash", settings.flash);
    setVec3(program, "uFlashCol", fx::Rgb{1, 1, 1});
    setInt(program, "uPass", 0);
    setInt(program, "uFeet", 3);
    setInt(program, "uAutoFloor", autoFloorRan ? 1 : 0);
    gl.drawFullscreenTriangle();
}

void drawFloorShadow(fx::GlState& gl, fx::ShaderProgram& program, const fx::FrameContext& frame) {
    gl.blendPremultiplied();
    program.use();
    setInt(program, "uPass", 1);
    gl.bindTexture(0, frame.inputTexture); // the word may have taken unit 0
    gl.drawFullscreenTriangle();
    gl.blendOff();
}

} // namespace blazonet
