#pragma once
// The giant lyric word: font atlas, glyph batch and the "bn_word" program,
// with placement, entrance motion and ghosts computed per drawing.
#include "effect/WordList.h"
#include "effect/WordPlacement.h"
#include "fx/FrameContext.h"
#include "fx/ParameterRegistry.h"
#include "effect/PassProgram.h"
#include "fx/gl/FrameBracket.h"
#include "fx/text/EmbeddedFont.h"
#include "fx/text/FontAtlas.h"
#include "fx/text/GlyphBatch.h"

#include <cstdint>
#include <vector>

namespace blazonet {

/// Where font records come from. Only tests replace these, to make loads fail.
struct FontRecords {
    const fx::EmbeddedFont& (*chosen)(int32_t index) = &fx::fontData;
    const fx::EmbeddedFont& (*fallback)() = &fx::fallbackFont;
};

/// What the word pass's uniforms read.
struct WordInputs {
    const fx::FontAtlas& atlas;
    float wipe;          // reveal edge in output x, 0 to 1
    float width, height; // output size in pixels
    fx::Rgb color;       // straight fill colour
};

struct WordRenderer {
    PassProgram<WordInputs> program; // "bn_word"
    fx::FontAtlas atlas;
    fx::GlyphBatch batch;
    int32_t loadedFont = -1; // "Font" index the atlas was last loaded for
    FontRecords fontRecordsForTesting;
    std::vector<fx::GlyphQuad> quads; // the current word laid out; storage reused

    /// Builds "bn_word" (common and msdf chunks); false when it fails to compile or link.
    bool buildProgram();
    /// Creates the glyph batch's GL objects.
    bool createBatch();
    /// Releases program, batch and atlas texture; the next syncFont loads again.
    void release();
    /// Loads the atlas when the "Font" index changed, the fallback font when that fails.
    void syncFont(int32_t fontIndex);
    bool canDraw() const { return atlas.texture != 0; }
    /// Draws the word of `stepIndex` into the bound framebuffer (no-op for a word without ink).
    void drawWord(fx::FrameBracket& gl, const fx::FrameContext& frame,
                  const std::vector<Word>& words, int32_t stepIndex, float stepTime,
                  const WordStyle& style);
    /// Appends one copy of the laid-out word, shifted by `offset` pixels, at `opacity`.
    void emitWordCopy(const WordPlacement& place, float offset, float opacity);
};

} // namespace blazonet
