#include "effect/FrameInputs.h"

namespace blazonet {

namespace {

/// The unit of the key's own matte; kFromPixel for a key without one.
int32_t keyMatteUnit(const FrameInputs& in) {
    return keyRow(in.settings.subjectKey).matteUnit;
}

// In the order keyUniforms cuts them: a family uses none, the first two or all three.
const UniformRow<FrameInputs> kKeyUniforms[] = {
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
    // Each family has its key compiled in: a key the threshold does not shape has no uThr.
    const KeyRow& key = keyRow(source);
    const size_t count = !key.shaped ? 0 : key.matteUnit == kFromPixel ? 2 : 3;
    return {kKeyUniforms, count};
}

void bindKeyTextures(fx::FrameBracket& gl, const FrameInputs& in) {
    gl.bindTexture(unit::kInput, in.frame.inputTexture);
    const int32_t matteUnit = keyMatteUnit(in);
    if (matteUnit != kFromPixel) gl.bindTexture(matteUnit, in.keyMatte);
}

} // namespace blazonet
