#pragma once
// Setting uniforms by name (skipped when the program lacks them) and the input and
// subject-key uniforms that the background, performer and columns passes share.
#include "fx/FrameContext.h"
#include "fx/ParameterRegistry.h"
#include "fx/gl/ShaderProgram.h"

#include <cstdint>

namespace blazonet {

/// The subject key as the parameters give it: "Subject Key" index, threshold, softness.
struct SubjectKey {
    int32_t mode = 0;
    float threshold = 0.35f;
    float softness = 0.08f;
};

constexpr int32_t kWholePicture = 5; // "Subject Key" index that keys nothing out

void setInt(fx::ShaderProgram& program, const char* name, int32_t value);
void setFloat(fx::ShaderProgram& program, const char* name, float value);
void setVec2(fx::ShaderProgram& program, const char* name, float x, float y);
void setVec3(fx::ShaderProgram& program, const char* name, const fx::Rgb& value);
void setVec4(fx::ShaderProgram& program, const char* name, float x, float y, float z, float w);

/// uIn (unit 0), uMaxUV, uMatte, uThr, uSoft.
void setInputUniforms(fx::ShaderProgram& program, const fx::FrameContext& frame,
                      const SubjectKey& key);

} // namespace blazonet
