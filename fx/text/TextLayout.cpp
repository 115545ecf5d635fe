// Laying a string of code points out on a baseline, and measuring its ink.
#include <algorithm>

#include "fx/text/FontAtlas.h"

namespace fx {

namespace {

constexpr uint32_t kSpace = 0x20;
constexpr uint32_t kNoBreakSpace = 0xA0;

const EmbeddedGlyph* spaceGlyph(const FontAtlas& atlas) {
    for (int32_t i = 0; i < atlas.glyphCount; ++i) {
        if (atlas.glyphs[i].codepoint == kSpace) return &atlas.glyphs[i];
    }
    return nullptr;
}

// The glyph drawn for c: its own, the space for spaces, else "?"; null skips c.
const EmbeddedGlyph* glyphToDraw(const FontAtlas& atlas, uint32_t c) {
    if (const EmbeddedGlyph* own = atlas.findGlyph(c)) return own;
    if (c == kSpace || c == kNoBreakSpace) return spaceGlyph(atlas);
    return atlas.fallbackGlyph;
}

GlyphQuad quadOf(const FontAtlas& atlas, const EmbeddedGlyph& g, float pen, float originY) {
    const float w = static_cast<float>(atlas.width);
    const float h = static_cast<float>(atlas.height);
    return {pen + g.planeLeft,
            originY + g.planeBottom,
            pen + g.planeRight,
            originY + g.planeTop,
            static_cast<float>(g.atlasLeft) / w,
            static_cast<float>(g.atlasBottom) / h,
            static_cast<float>(g.atlasRight) / w,
            static_cast<float>(g.atlasTop) / h,
            0,
            0};
}

// Walks the text as layout does, handing each drawn quad to `emit`; returns the advance.
template <typename Emit>
float walkText(const FontAtlas& atlas, std::u32string_view text, float spacing, float originX,
               float originY, int32_t indexBase, Emit&& emit) {
    if (text.empty()) return 0.0f;
    float pen = originX;
    uint32_t previous = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint32_t c = text[i];
        const EmbeddedGlyph* glyph = glyphToDraw(atlas, c);
        if (!glyph) continue; // pen and previous stay: a pair around it still kerns
        if (previous != 0) pen += atlas.kerning(previous, c);
        if (glyph->atlasLeft < glyph->atlasRight) {
            GlyphQuad quad = quadOf(atlas, *glyph, pen, originY);
            quad.index = indexBase + static_cast<int32_t>(i);
            quad.codepoint = c;
            emit(quad);
        }
        pen += glyph->advance + spacing;
        previous = c;
    }
    return pen - originX - spacing;
}

} // namespace

float FontAtlas::layout(std::u32string_view text, std::vector<GlyphQuad>& out, float spacing,
                        float originX, float originY, int32_t indexBase) const {
    return walkText(*this, text, spacing, originX, originY, indexBase,
                    [&out](const GlyphQuad& quad) { out.push_back(quad); });
}

bool FontAtlas::inkBounds(std::u32string_view text, float spacing, float& minX, float& minY,
                          float& maxX, float& maxY) const {
    bool any = false;
    float border = 0.0f;
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    walkText(*this, text, spacing, 0.0f, 0.0f, 0, [&](const GlyphQuad& q) {
        if (!any && height > 0) {
            // Em per atlas pixel times the border every glyph box carries around its outline.
            const float emPerPixel = (q.top - q.bottom) / ((q.texTop - q.texBottom) * height);
            border = emPerPixel * (0.5f * distanceRange + 2.0f);
        }
        any = true;
        x0 = std::min(x0, q.left + border);
        y0 = std::min(y0, q.bottom + border);
        x1 = std::max(x1, q.right - border);
        y1 = std::max(y1, q.top - border);
    });
    if (!any || !(x1 > x0) || !(y1 > y0)) return false;
    minX = x0;
    minY = y0;
    maxX = x1;
    maxY = y1;
    return true;
}

} // namespace fx
