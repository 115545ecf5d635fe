#pragma once
// Where and how the lyric word lands: size, layout, entrance motion, ghosts and the
// mapping of glyph boxes to output pixels. Plain arithmetic on 32-bit floats, no GL.
#include "effect/OptionRows.h"
#include "effect/Parameters.h"
#include "fx/ParameterRegistry.h"
#include "fx/text/FontAtlas.h"
#include "fx/text/GlyphBatch.h"

#include <array>
#include <cstdint>

namespace blazonet {

/// The word parameters as read this frame.
struct WordStyle {
    float size;    // "Word Size"
    float width;   // "Word Width"
    float y;       // "Word Y"
    float x;       // "Word X"
    int layout;    // "Word Layout" option index
    int motion;    // "Word Motion" option index
    fx::Rgb color; // "Word Color", straight
};

/// The word parameters of a frame's settings.
WordStyle wordStyleOf(const Settings& s);

/// "Word Layout" option indices.
enum WordLayout : int {
    kLayoutAutoVary = 0,
    kLayoutFillWidth = 1,
    kLayoutCenter = 2,
    kLayoutLeft = 3,
    kLayoutRight = 4,
    kWordLayoutCount,
};

inline constexpr OptionRow<WordLayout> kWordLayoutOptions[] = {
    {"Auto Vary", kLayoutAutoVary}, {"Fill Width", kLayoutFillWidth}, {"Center", kLayoutCenter},
    {"Left", kLayoutLeft},          {"Right", kLayoutRight},
};
static_assert(rowsFollowValues(kWordLayoutOptions, kWordLayoutCount));

/// "Word Motion" option indices.
enum WordMotion : int {
    kMotionSlide = 0,
    kMotionPop = 1,
    kMotionWipe = 2,
    kMotionStatic = 3,
    kMotionRandom = 4,
    kWordMotionCount,
};

inline constexpr OptionRow<WordMotion> kWordMotionOptions[] = {
    {"Slide", kMotionSlide},   {"Pop", kMotionPop},       {"Wipe", kMotionWipe},
    {"Static", kMotionStatic}, {"Random", kMotionRandom},
};
static_assert(rowsFollowValues(kWordMotionOptions, kWordMotionCount));

/// Entrance animations last this long, in seconds.
constexpr float kEntranceSeconds = 0.16f;
/// `wipe` when nothing is wiped: right of every fragment on the screen.
constexpr float kNoWipe = 2.0f;

/// The word's ink box in em, y up (FontAtlas::inkBounds with spacing 0).
struct InkBox {
    float minX, minY, maxX, maxY;
};

/// Everything needed to map the word's glyph boxes to output pixels for one drawing.
struct WordPlacement {
    float scale;          // s: pixels per em
    float stretch;        // K: horizontal stretch of the glyphs
    float baseline;       // t: baseline height in pixels
    float inkWidth;       // u: ink width in pixels
    float inkLeft;        // xs: pixel x where the ink starts, "Word X" included
    float inkMinX;        // the ink box's left edge in em, the origin of the stretch
    float pivotX, pivotY; // zoom pivot: middle of the ink at half cap height
    int layout;           // resolved layout (never Auto Vary)
    int motion;           // resolved motion (never Random)
    float entrance;       // e: 0 to 1 over the first kEntranceSeconds
    int direction;        // D: +1 on odd steps, -1 on even steps
    float shift;          // horizontal motion offset in pixels
    float zoom;           // scale factor about the pivot
    float wipe;           // reveal edge in 0 to 1 screen x; kNoWipe when not wiping
};

/// One copy of the word: extra horizontal offset in pixels and opacity.
struct WordCopy {
    float offset;
    float opacity;
};

/// The copies of one drawing, back to front: ghosts first, the word last.
struct WordCopies {
    std::array<WordCopy, 6> items;
    int count = 0;
    const WordCopy* begin() const { return items.data(); }
    const WordCopy* end() const { return items.data() + count; }
};

/// `index` wrapped into 0..n-1, negative values included; n must be positive.
int32_t wrapIndex(int32_t index, int32_t n);
/// The layout a step uses: "Auto Vary" picks from its six-step cycle.
int resolveLayout(int layoutIndex, int32_t stepIndex);
/// The motion "Random" picks for a step: 0, 1 or 2 from a sine hash of the step.
int randomMotion(int32_t stepIndex);
/// The motion a step uses: "Random" resolved, every other index as given.
int resolveMotion(int motionIndex, int32_t stepIndex);
/// Cubic ease-out from 0 at the step's start to 1 after kEntranceSeconds.
float entranceProgress(float stepTime);
/// +1 for odd steps, -1 for even ones.
int stepDirection(int32_t stepIndex);

/// Size, layout and motion of the word for a `width` x `height` output.
WordPlacement placeWord(const InkBox& ink, float capHeight, float width, float height,
                        const WordStyle& style, int32_t stepIndex, float stepTime);
/// The sliding ghosts (while a Slide entrance runs), then the word itself.
WordCopies wordCopies(const WordPlacement& place, float width);
/// The quad's corners in output pixels, left-bottom, right-bottom, right-top, left-top,
/// for a copy shifted by `offset` pixels.
std::array<fx::GlyphCorner, 4> copyCorners(const fx::GlyphQuad& quad, const WordPlacement& place,
                                           float offset);

} // namespace blazonet
