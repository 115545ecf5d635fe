/*
 * Draws the current step's word. syncFont keeps the glyph atlas matched to the Font index.
 * drawWord picks the word by step and places it from its ink box. It lays the glyphs out once and
 * emits them into the batch once for each copy that wordCopies returns, then draws the batch with
 * the word program. The uniform rows read the atlas, wipe, viewport and colour from a WordInputs
 * built for each draw.
 */
#include "effect/WordDrawing.h"

#include <string>

#include "effect/FrameInputs.h"
#include "effect/ShaderSource.h"

namespace blazonet {

namespace {

const UniformRow<WordInputs> kWordUniforms[] = {
    {"uAtlas", [](int32_t at, const WordInputs&) { setUniform(at, unit::kAtlas); }},
    {"uViewport", [](int32_t at, const WordInputs& in) { setUniform(at, in.width, in.height); }},
    {"uAtlasSize",
     [](int32_t at, const WordInputs& in) {
         setUniform(at, float(in.atlas.width), float(in.atlas.height));
     }},
    {"uPxRange", [](int32_t at, const WordInputs& in) { setUniform(at, in.atlas.distanceRange); }},
    {"uColor", [](int32_t at, const WordInputs& in) { setUniform(at, in.color); }},
    {"uWipe", [](int32_t at, const WordInputs& in) { setUniform(at, in.wipe); }},
};

} // namespace

bool WordRenderer::buildProgram() {
    // The default RowCheck::Program applies, so the build fails if any row names no active
    // uniform.
    return program.build({kWordUniforms}, shaders::word_frag, "bn_word", fx::kGlyphVertexShader);
}

bool WordRenderer::createBatch() {
    return batch.create();
}

void WordRenderer::release() {
    program.release();
    batch.release();
    atlas.release();
    // The next syncFont then loads again, unless it asks for index -1.
    loadedFont = -1;
}

void WordRenderer::syncFont(int32_t fontIndex) {
    if (fontIndex == loadedFont) return;
    atlas.release();
    // When the chosen font fails to load, the fallback record is loaded in its place.
    if (!atlas.load(fontRecordsForTesting.chosen(fontIndex)))
        atlas.load(fontRecordsForTesting.fallback());
    loadedFont = fontIndex; // a font that failed is not retried until the index changes
}

void WordRenderer::drawWord(fx::FrameBracket& gl, const fx::FrameContext& frame,
                            const std::vector<Word>& words, int32_t stepIndex, float stepTime,
                            const WordStyle& style) {
    // Nothing is drawn for an empty list, a zero-sized output or when canDraw refuses.
    if (words.empty() || !canDraw() || frame.outputWidth <= 0 || frame.outputHeight <= 0) return;
    const Word& word = words[wrapIndex(stepIndex, static_cast<int32_t>(words.size()))];
    InkBox ink;
    // A word for which inkBounds gives no box is not drawn.
    if (!atlas.inkBounds(word, 0.0f, ink.minX, ink.minY, ink.maxX, ink.maxY)) return;

    const float width = static_cast<float>(frame.outputWidth);
    const float height = static_cast<float>(frame.outputHeight);
    const WordPlacement place =
        placeWord(ink, atlas.capHeight, width, height, style, stepIndex, stepTime);

    // Glyphs are laid out once at the origin; each copy reuses these quads with its own offset and
    // opacity.
    quads.clear();
    atlas.layout(word, quads, 0.0f, 0.0f, 0.0f, 0);
    batch.clear();
    for (const WordCopy& copy : wordCopies(place, width)) {
        emitWordCopy(place, copy.offset, copy.opacity);
    }
    batch.upload();

    gl.blendPremultiplied();
    gl.bindTexture(unit::kAtlas, atlas.texture);
    // The WordInputs is built here from the atlas, the wipe, the output size and the style colour;
    // use() then sets every bound row from it.
    program.use({atlas, place.wipe, width, height, style.color});
    batch.draw();
}

void WordRenderer::emitWordCopy(const WordPlacement& place, float offset, float opacity) {
    // Opacity rides in the first lane of b; lane a carries the glyph index as a float.
    const std::array<float, 4> b = {opacity, 0.0f, 0.0f, 0.0f};
    for (const fx::GlyphQuad& quad : quads) {
        const std::array<fx::GlyphCorner, 4> c = copyCorners(quad, place, offset);
        const std::array<float, 4> a = {static_cast<float>(quad.index), 0.0f, 0.0f, 0.0f};
        batch.addQuad(c[0], c[1], c[2], c[3], quad.texLeft, quad.texBottom, quad.texRight,
                      quad.texTop, a, b);
    }
}

} // namespace blazonet
