/*
 * Turns the word's ink box and this frame's word parameters into one WordPlacement, then into
 * output corners for each glyph copy. placeWord resolves the step's layout and motion, sizes the
 * word with sizeWord, sets the pivot and the resting shift, zoom and wipe, and lets applyMotion
 * replace the one value its motion animates. wordCopies and copyCorners both read that placement,
 * so placeWord comes first.
 */
#include "effect/WordPlacement.h"

#include <algorithm>
#include <cmath>

namespace blazonet {

WordStyle wordStyleOf(const Settings& s) {
    return {s.wordSize, s.wordWidth, s.wordY, s.wordX, s.wordLayout, s.wordMotion, s.wordColor};
}

namespace {

// Layouts of "Auto Vary", by step modulo 6.
constexpr int kAutoVaryLayouts[6] = {kLayoutLeft,      kLayoutCenter, kLayoutLeft,
                                     kLayoutFillWidth, kLayoutRight,  kLayoutFillWidth};

constexpr int kGhostCount = 5;
constexpr float kGhostSpacing = 0.035f; // of the output width, per ghost
constexpr float kSlideDistance = 0.45f; // of the output width
constexpr float kWipeFringe = 0.5f;     // pixels of edge anti-aliasing outside the ink box

struct Size {
    float scale;
    float inkWidth;
    float inkLeft; // before "Word X"
};

// Scale that makes the word span the width, kept between the size scale and 1.9 times it,
// and kept below 97 % of the height for words that rise above the capitals.
float fillWidthScale(const InkBox& ink, float capHeight, float width, float height, float stretch,
                     float scale, float baseline) {
    const float inkEm = ink.maxX - ink.minX;
    const float stretched = inkEm * stretch > 0.01f ? inkEm * stretch : 0.01f;
    // Aims for ink 8 % wider than the output, which overflows by 4 % on each side once centred.
    // Example: ink 2 em, stretch 1, width 1920 gives 1036.8 pixels per em; with a size scale of
    // 308.6 the 1.9 limit cuts it to about 586.
    const float fit = 1.08f * width / stretched;
    float fitted = std::min(1.9f * scale, std::max(fit, scale));
    // Only ink reaching more than 3 % above the capitals, such as an accent, is limited so its top
    // stays below 97 % of the height, and never below the size scale.
    if (ink.maxY > 1.03f * capHeight) {
        fitted = std::min(fitted, std::max((0.97f * height - baseline) / ink.maxY, scale));
    }
    return fitted;
}

Size sizeWord(const InkBox& ink, float capHeight, float width, float height, const WordStyle& style,
              int layout) {
    const float capEm = capHeight > 0.1f ? capHeight : 0.1f;
    const float inkEm = ink.maxX - ink.minX;
    Size size;
    // Example: a 1920 x 1080 output, size 0.2 and cap height 0.7 em give 1080 * 0.2 / 0.7, about
    // 308.6 pixels per em, so the capitals are 20 % of the shorter side.
    size.scale = std::min(width, height) * style.size / capEm;
    size.inkWidth = size.scale * inkEm * style.width;
    switch (layout) {
    case kLayoutLeft:
        size.inkLeft = -0.02f * width;
        break;
    case kLayoutRight:
        size.inkLeft = 1.02f * width - size.inkWidth;
        break;
    case kLayoutFillWidth:
        size.scale = fillWidthScale(ink, capHeight, width, height, style.width, size.scale,
                                    style.y * height);
        size.inkWidth = inkEm * size.scale * style.width;
        size.inkLeft = (width - size.inkWidth) * 0.5f;
        break;
    default:
        size.inkLeft = (width - size.inkWidth) * 0.5f;
        break;
    }
    return size;
}

void applyMotion(WordPlacement& place, float width) {
    const float e = place.entrance;
    switch (place.motion) {
    case kMotionSlide:
        // Starts 45 % of the width away along direction and eases to 0; with direction -1 on even
        // steps the word comes in from the left.
        place.shift = (1.0f - e) * width * kSlideDistance * static_cast<float>(place.direction);
        break;
    case kMotionPop:
        place.zoom = 1.25f - 0.25f * e; // from a quarter larger down to the resting size
        break;
    // Example: inkLeft 100, inkWidth 800, width 1000: e 0 gives 0.0995, just left of the ink, and
    // e 1 gives 0.9005, just right of it.
    case kMotionWipe:
        // The edge runs over the anti-aliased fringe too: nothing at the start, all at the end.
        place.wipe =
            ((place.inkWidth + 2.0f * kWipeFringe) * e + place.inkLeft - kWipeFringe) / width;
        break;
    default:
        break;
    }
}

} // namespace

int32_t wrapIndex(int32_t index, int32_t n) {
    return ((index % n) + n) % n;
}

int resolveLayout(int layoutIndex, int32_t stepIndex) {
    if (layoutIndex != kLayoutAutoVary) return layoutIndex;
    return kAutoVaryLayouts[wrapIndex(stepIndex, 6)];
}

int randomMotion(int32_t stepIndex) {
    // Single-precision products, a double-precision sine of the single-precision argument.
    const float argument = static_cast<float>(stepIndex) * 1.37f * 12.9898f;
    const float sine = static_cast<float>(std::sin(static_cast<double>(argument)));
    const float r = sine * 43758.547f;
    // The fraction of r times 3 truncates to 0, 1 or 2, which are Slide, Pop and Wipe, and the
    // same step always gets the same one.
    return static_cast<int>((r - std::floor(r)) * 3.0f);
}

int resolveMotion(int motionIndex, int32_t stepIndex) {
    return motionIndex == kMotionRandom ? randomMotion(stepIndex) : motionIndex;
}

float entranceProgress(float stepTime) {
    const float p = stepTime / kEntranceSeconds;
    // Negative and NaN times both give 0, because the negated comparison is true for each.
    // Example: stepTime 0.08 gives p 0.5 and progress 1 - 0.125 = 0.875.
    if (!(p > 0.0f)) return 0.0f;
    if (p >= 1.0f) return 1.0f;
    const float rest = 1.0f - p;
    return 1.0f - rest * rest * rest;
}

int stepDirection(int32_t stepIndex) {
    // The unsigned cast keeps negative steps alternating too: -1 has its low bit set and gives +1.
    return (static_cast<uint32_t>(stepIndex) & 1u) ? 1 : -1;
}

WordPlacement placeWord(const InkBox& ink, float capHeight, float width, float height,
                        const WordStyle& style, int32_t stepIndex, float stepTime) {
    WordPlacement place{};
    place.layout = resolveLayout(style.layout, stepIndex);
    const Size size = sizeWord(ink, capHeight, width, height, style, place.layout);
    place.scale = size.scale;
    place.stretch = style.width;
    place.baseline = style.y * height;
    place.inkWidth = size.inkWidth;
    place.inkLeft = style.x * width + size.inkLeft;
    place.inkMinX = ink.minX;
    place.pivotX = place.inkWidth * 0.5f + place.inkLeft;
    place.pivotY = capHeight * place.scale * 0.5f + place.baseline;
    place.motion = resolveMotion(style.motion, stepIndex);
    place.entrance = entranceProgress(stepTime);
    place.direction = stepDirection(stepIndex);
    place.shift = 0.0f;
    place.zoom = 1.0f;
    // These are the resting values; applyMotion must run after them so it can overwrite the one
    // its motion animates.
    place.wipe = kNoWipe;
    applyMotion(place, width);
    return place;
}

WordCopies wordCopies(const WordPlacement& place, float width) {
    WordCopies copies;
    if (place.motion == kMotionSlide && place.entrance < 0.999f) {
        // Ghosts trail towards the resting place, fainter the further from the word.
        const float away = static_cast<float>(-place.direction);
        for (int k = kGhostCount; k >= 1; --k) {
            const float kf = static_cast<float>(k);
            // Example: e 0 and width 1000: ghost 5 sits 175 pixels back at opacity 0.16, ghost 1
            // sits 35 pixels back at 0.36; both offsets shrink to 0 as e nears 1.
            copies.items[copies.count++] = {kf * (1.0f - place.entrance) * width * kGhostSpacing *
                                                away,
                                            0.16f + 0.05f * static_cast<float>(kGhostCount - k)};
        }
    }
    copies.items[copies.count++] = {0.0f, 1.0f};
    return copies;
}

std::array<fx::GlyphCorner, 4> copyCorners(const fx::GlyphQuad& quad, const WordPlacement& place,
                                           float offset) {
    const float sx = place.scale * place.stretch;
    const float left = (quad.left - place.inkMinX) * sx + place.inkLeft;
    const float right = (quad.right - place.inkMinX) * sx + place.inkLeft;
    const float bottom = quad.bottom * place.scale + place.baseline;
    const float top = quad.top * place.scale + place.baseline;
    const auto moveX = [&](float x) {
        // Zoom acts about the pivot first; shift and offset are added afterwards, so they are
        // never scaled.
        return (x - place.pivotX) * place.zoom + place.pivotX + place.shift + offset;
    };
    const auto moveY = [&](float y) { return (y - place.pivotY) * place.zoom + place.pivotY; };
    return {{{moveX(left), moveY(bottom)},
             {moveX(right), moveY(bottom)},
             {moveX(right), moveY(top)},
             {moveX(left), moveY(top)}}};
}

} // namespace blazonet
