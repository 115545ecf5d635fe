#include "effect/FrameInputs.h"

namespace blazonet {

const UniformRow<FrameInputs> kPictureUniforms[2] = {
    {"uIn", [](int32_t at, const FrameInputs&) { setUniform(at, unit::kInput); }},
    {"uMaxUV",
     [](int32_t at, const FrameInputs& in) {
         setUniform(at, in.frame.inputMaxU, in.frame.inputMaxV);
     }},
};

const UniformRow<FrameInputs> kKeyUniforms[4] = {
    {"uMatte", [](int32_t at, const FrameInputs& in) { setUniform(at, in.settings.subjectKey); }},
    {"uThr", [](int32_t at, const FrameInputs& in) { setUniform(at, in.settings.keyThreshold); }},
    {"uSoft", [](int32_t at, const FrameInputs& in) { setUniform(at, in.settings.keySoftness); }},
    {"uPerson", [](int32_t at, const FrameInputs&) { setUniform(at, unit::kPersonMatte); }},
};

void bindKeyTextures(fx::FrameBracket& gl, const FrameInputs& in) {
    gl.bindTexture(unit::kInput, in.frame.inputTexture);
    if (in.keySource == kPersonMatteKey) gl.bindTexture(unit::kPersonMatte, in.personMatte);
}

} // namespace blazonet
