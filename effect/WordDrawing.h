#pragma once
// The giant lyric word: font atlas, glyph batch and the "bn_word" program,
// with placement, entrance motion and ghosts computed per drawing.
#include "effect/WordList.h"
#include "fx/FrameContext.h"
#include "fx/ParameterRegistry.h"
#include "fx/gl/GlState.h"
#include "fx/gl/ShaderProgram.h"
#include "fx/text/FontAtlas.h"
#include "fx/text/GlyphBatch.h"

#include <cstdint>
#include <vector>

namespace blazonet {

/// The word parameters as read this frame.
struct WordStyle {
    float size = 0.12f;   // "Word Size"
    float width = 1.6f;   // "Word Width"
    float y = 0.13f;      // "Word Y"
    float x = 0.0f;       // "Word X"
    int layout = 0;       // "Word Layout" option index
    int motion = 3;       // "Word Motion" option index
    fx::Rgb color{1, 1, 1};  // "Word Color", straight
};

struct WordRenderer {
    fx::ShaderProgram program;  // "bn_word"
    fx::FontAtlas atlas;
    fx::GlyphBatch batch;
    int32_t loadedFont = -1;  // "Font" index the atlas was last loaded for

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
    void drawWord(fx::GlState& gl, const fx::FrameContext& frame, const std::vector<Word>& words,
                  int32_t stepIndex, float stepTime, const WordStyle& style);
};

} // namespace blazonet
