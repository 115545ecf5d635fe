#include "effect/Performer.h"

#include "effect/ShaderSource.h"

#include <string>

namespace blazonet {

namespace {

const UniformRow<FrameInputs> kLookUniforms[] = {
    {"uAccent", [](int32_t at, const FrameInputs& in) { setUniform(at, in.settings.accentColor); }},
    {"uPosterThr",
     [](int32_t at, const FrameInputs& in) { setUniform(at, in.settings.posterThreshold); }},
    {"uDetail",
     [](int32_t at, const FrameInputs& in) { setUniform(at, in.settings.posterDetail); }},
    {"uRim", [](int32_t at, const FrameInputs& in) { setUniform(at, in.settings.rimWidth); }},
    {"uOffset",
     [](int32_t at, const FrameInputs& in) {
         setUniform(at, in.settings.offsetX, in.settings.offsetY);
     }},
    // Look sizes are in pixels of a 1080-line frame, the same fraction at any height.
    {"uPx",
     [](int32_t at, const FrameInputs& in) {
         const float k = float(in.frame.outputHeight) / 1080.0f;
         setUniform(at, k / float(in.frame.outputWidth), k / float(in.frame.outputHeight));
     }},
};

} // namespace

bool Performer::build(KeySource source) {
    const char* suffix = source == kPersonMatteKey ? "_by_matte" : "";
    for (int look = 0; look < kLookCount; ++look) {
        const std::string name = std::string("bn_person_") + kLooks[look].glslName + suffix;
        const std::string defines =
            keySourceDefine(source) + "#define LOOK " + std::to_string(look) + "\n";
        if (!looks[source][look].build({kPictureUniforms, kKeyUniforms, kLookUniforms},
                                       effectShaderSource(shaders::person_frag, defines),
                                       name.c_str()))
            return false;
    }
    return source != kPixelKey ||
           copy.build({kPictureUniforms}, effectShaderSource(shaders::copy_frag), "bn_copy");
}

void Performer::release() {
    for (LookPrograms& programs : looks)
        for (PassProgram<FrameInputs>& program : programs)
            program.release();
    copy.release();
}

void Performer::draw(fx::FrameBracket& gl, const fx::FullscreenTriangle& triangle,
                     const FrameInputs& in, int32_t look) const {
    if (look < 0 || look >= kLookCount) look = 0;
    gl.blendPremultiplied();
    bindKeyTextures(gl, in);
    looks[in.keySource][look].use(in);
    triangle.draw();
}

void Performer::warmUp(fx::FrameBracket& gl, const fx::FullscreenTriangle& triangle,
                       const FrameInputs& in) const {
    for (int look = 0; look < kLookCount; ++look)
        draw(gl, triangle, in, look);
    drawMix(gl, triangle, in);
}

void Performer::drawMix(fx::FrameBracket& gl, const fx::FullscreenTriangle& triangle,
                        const FrameInputs& in) const {
    gl.blendCrossfade(in.settings.mix);
    gl.bindTexture(unit::kInput, in.frame.inputTexture);
    copy.use(in);
    triangle.draw();
    gl.blendOff();
}

} // namespace blazonet
