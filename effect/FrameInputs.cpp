#include "effect/FrameInputs.h"

namespace blazonet {

const UniformRow<FrameInputs> kInputUniforms[5] = {
    {"uIn", [](int32_t at, const FrameInputs&) { setUniform(at, unit::kInput); }},
    {"uMaxUV", [](int32_t at, const FrameInputs& in) {
         setUniform(at, in.frame.inputMaxU, in.frame.inputMaxV);
     }},
    {"uMatte", [](int32_t at, const FrameInputs& in) { setUniform(at, in.settings.subjectKey); }},
    {"uThr", [](int32_t at, const FrameInputs& in) { setUniform(at, in.settings.keyThreshold); }},
    {"uSoft", [](int32_t at, const FrameInputs& in) { setUniform(at, in.settings.keySoftness); }},
};

} // namespace blazonet
