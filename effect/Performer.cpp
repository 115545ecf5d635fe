/*
 * Builds and draws the performer passes. For each key source, every look is compiled twice from
 * the same fragment source, once filtering and once with TEXEL_TAPS defined. The uniform rows are
 * checked over all of those programs together, not per program. draw chooses the look and the
 * variant per frame and blends it premultiplied. drawMix cross-fades the finished frame with the
 * input through the copy program. warmUp draws each program of a key source once.
 */
#include "effect/Performer.h"

#include "effect/ShaderSource.h"

#include <string>
#include <vector>

namespace blazonet {

namespace {

// The rows a look may use; any single look's program may compile some out, so buildLook defers the
// unused-row check with RowCheck::Pass.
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
         // Example: a 1280x720 output gives k = 0.667, so uPx is about 0.00052 by 0.00093 in UV
         // units, one 1080-line pixel scaled to this height.
         const float k = float(in.frame.outputHeight) / 1080.0f;
         setUniform(at, k / float(in.frame.outputWidth), k / float(in.frame.outputHeight));
     }},
};

bool buildLook(PassProgram<FrameInputs>& program, KeySource source, int look, bool onTexels) {
    const std::string name = std::string("bn_person_") + kLooks[look].glslName +
                             keySourceSuffix(source) + (onTexels ? "_on_texels" : "");
    // The key source's GLSL comes first, then LOOK as the look number, so the shader picks its
    // look at compile time.
    const std::string defines = keySourceGlsl(source) + "#define LOOK " + std::to_string(look) +
                                "\n" + (onTexels ? "#define TEXEL_TAPS\n" : "");
    // Shared picture rows, then the key source's rows, then the look rows; every look program gets
    // the same tables, which everyRowUsed relies on.
    return program.build({kPictureUniforms, keyUniforms(source), kLookUniforms},
                         effectShaderSource(shaders::person_frag, defines), name.c_str(), nullptr,
                         RowCheck::Pass);
}

} // namespace

bool Performer::build(KeySource source) {
    std::vector<const PassProgram<FrameInputs>*> built;
    // Returns at the first failed build; programs built before it stay built until release.
    for (int look = 0; look < kLookCount; ++look) {
        if (!buildLook(looks[source][look], source, look, false) ||
            !buildLook(onTexels[source][look], source, look, true))
            return false;
        built.push_back(&looks[source][look]);
        built.push_back(&onTexels[source][look]);
    }
    // A key that keys nothing out has a constant matte, so the rows that move it (the
    // accent's offset) go unused there; every other family uses every row in some look.
    const bool keys = keyRow(source).keys == KeyMatte::Subject;
    // The logged pass name covers all looks with a wildcard; the temporary string lives until the
    // call returns.
    if (keys && !everyRowUsed(("bn_person_*" + keySourceSuffix(source)).c_str(), built))
        return false;
    // Only the pixel key source builds the copy program; for the other sources, success ends after
    // the look check.
    return source != kPixelKey ||
           copy.build({kPictureUniforms}, effectShaderSource(shaders::copy_frag), "bn_copy");
}

void Performer::release() {
    for (auto* byKey : {&looks, &onTexels})
        for (LookPrograms& programs : *byKey)
            for (PassProgram<FrameInputs>& program : programs)
                program.release();
    copy.release();
}

void Performer::draw(fx::FrameBracket& gl, const fx::FullscreenTriangle& triangle,
                     const FrameInputs& in, int32_t look) const {
    // An out-of-range look falls back to look 0 rather than indexing past the arrays.
    if (look < 0 || look >= kLookCount) look = 0;
    const fx::FrameContext& f = in.frame;
    // The variant depends on the input and output sizes, so it is chosen each frame, not at build
    // time.
    const bool fetch =
        lookDrawsOnTexels(look, f.inputWidth, f.inputHeight, f.outputWidth, f.outputHeight);
    // The key source picks the row of the chosen array and the look picks the column.
    drawWith(gl, triangle, in, (fetch ? onTexels : looks)[in.keySource()][look]);
}

void Performer::drawWith(fx::FrameBracket& gl, const fx::FullscreenTriangle& triangle,
                         const FrameInputs& in, const PassProgram<FrameInputs>& program) const {
    // Blend state and key textures first, then use(), which makes the program current before its
    // rows set uniforms.
    gl.blendPremultiplied();
    bindKeyTextures(gl, in);
    program.use(in);
    triangle.draw();
}

void Performer::warmUp(fx::FrameBracket& gl, const fx::FullscreenTriangle& triangle,
                       const FrameInputs& in) const {
    for (int look = 0; look < kLookCount; ++look) {
        // Both variants of every look are drawn whatever the frame sizes, so each program runs at
        // least once.
        drawWith(gl, triangle, in, looks[in.keySource()][look]);
        drawWith(gl, triangle, in, onTexels[in.keySource()][look]);
    }
    drawMix(gl, triangle, in);
}

void Performer::drawMix(fx::FrameBracket& gl, const fx::FullscreenTriangle& triangle,
                        const FrameInputs& in) const {
    // The weight is the Mix setting; blending is switched off afterwards so later draws do not
    // inherit the cross-fade.
    gl.blendCrossfade(in.settings.mix);
    gl.bindTexture(unit::kInput, in.frame.inputTexture);
    copy.use(in);
    triangle.draw();
    gl.blendOff();
}

} // namespace blazonet
