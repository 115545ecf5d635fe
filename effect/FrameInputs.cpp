#include "effect/FrameInputs.h"

namespace blazonet {

namespace {

/// The unit of the key's own matte; kFromPixel for a key without one.
int32_t keyMatteUnit(const FrameInputs& in) {
    return keyRow(in.settings.subjectKey).matteUnit;
}

const UniformRow<FrameInputs> kPixelKeyUniforms[] = {
    {"uKey", [](int32_t at, const FrameInputs& in) { setUniform(at, in.settings.subjectKey); }},
    {"uThr", [](int32_t at, const FrameInputs& in) { setUniform(at, in.settings.keyThreshold); }},
    {"uSoft", [](int32_t at, const FrameInputs& in) { setUniform(at, in.settings.keySoftness); }},
};

// A family with its key compiled in has no key number to choose by.
const UniformRow<FrameInputs> kTextureKeyUniforms[] = {
    {"uThr", [](int32_t at, const FrameInputs& in) { setUniform(at, in.settings.keyThreshold); }},
    {"uSoft", [](int32_t at, const FrameInputs& in) { setUniform(at, in.settings.keySoftness); }},
    {"uKeyMatte", [](int32_t at, const FrameInputs& in) { setUniform(at, keyMatteUnit(in)); }},
};

} // namespace

const UniformRow<FrameInputs> kPictureUniforms[2] = {
    {"uIn", [](int32_t at, const FrameInputs&) { setUniform(at, unit::kInput); }},
    {"uMaxUV",
     [](int32_t at, const FrameInputs& in) {
         setUniform(at, in.frame.inputMaxU, in.frame.inputMaxV);
     }},
};

UniformTable<FrameInputs> keyUniforms(KeySource source) {
    if (source == kPixelKey) return kPixelKeyUniforms;
    return kTextureKeyUniforms;
}

void bindKeyTextures(fx::FrameBracket& gl, const FrameInputs& in) {
    gl.bindTexture(unit::kInput, in.frame.inputTexture);
    const int32_t matteUnit = keyMatteUnit(in);
    if (matteUnit != kFromPixel) gl.bindTexture(matteUnit, in.keyMatte);
}

} // namespace blazonet
