#pragma once
// Measuring where a word's ink landed in a rendered picture: coverage profiles along
// rows and columns and their sub-pixel edges, plus the ink box a font gives a word.
#include <algorithm>
#include <cmath>
#include <vector>

#include "effect/WordPlacement.h"
#include "fx/text/EmbeddedFont.h"
#include "fx/text/FontAtlas.h"
#include "support/EffectHarness.h"

namespace wordtest {

using testsupport::Image;

/// One channel of a pixel, 0 to 1.
inline float level(const Image& image, int x, int y, int channel = 0) {
    return image.at(x, y)[channel] / 255.0f;
}

/// True when no pixel has any colour.
inline bool blank(const Image& image) {
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        if (image.rgba[i] != 0 || image.rgba[i + 1] != 0 || image.rgba[i + 2] != 0) return false;
    }
    return true;
}

/// The largest value of `channel` in each column.
inline std::vector<float> columnProfile(const Image& image, int channel = 0) {
    std::vector<float> profile(image.width, 0.0f);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            profile[x] = std::max(profile[x], level(image, x, y, channel));
        }
    }
    return profile;
}

/// The largest value of `channel` in each row.
inline std::vector<float> rowProfile(const Image& image, int channel = 0) {
    std::vector<float> profile(image.height, 0.0f);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            profile[y] = std::max(profile[y], level(image, x, y, channel));
        }
    }
    return profile;
}

/// Values of `channel` along row y, or along column x.
inline std::vector<float> rowOf(const Image& image, int y, int channel = 0) {
    std::vector<float> values(image.width);
    for (int x = 0; x < image.width; ++x)
        values[x] = level(image, x, y, channel);
    return values;
}

inline std::vector<float> columnOf(const Image& image, int x, int channel = 0) {
    std::vector<float> values(image.height);
    for (int y = 0; y < image.height; ++y)
        values[y] = level(image, x, y, channel);
    return values;
}

/// Where a profile first rises through 0.5 at or after index `from`, interpolated between
/// pixel centres (pixel i covers i to i + 1); NaN when it never does.
inline float risingEdge(const std::vector<float>& p, size_t from = 1) {
    for (size_t i = std::max<size_t>(from, 1); i < p.size(); ++i) {
        if (p[i] >= 0.5f && p[i - 1] < 0.5f) {
            return static_cast<float>(i) - 0.5f + (0.5f - p[i - 1]) / (p[i] - p[i - 1]);
        }
    }
    return NAN;
}

/// Where a profile first falls through 0.5 at or after index `from`; NaN when never.
inline float fallingEdgeAfter(const std::vector<float>& p, size_t from) {
    for (size_t i = std::max<size_t>(from, 1); i < p.size(); ++i) {
        if (p[i - 1] >= 0.5f && p[i] < 0.5f) {
            return static_cast<float>(i) - 0.5f + (p[i - 1] - 0.5f) / (p[i - 1] - p[i]);
        }
    }
    return NAN;
}

/// Where a profile last falls through 0.5; NaN when never.
inline float fallingEdge(const std::vector<float>& p) {
    for (size_t i = p.size() - 1; i > 0; --i) {
        if (p[i - 1] >= 0.5f && p[i] < 0.5f) {
            return static_cast<float>(i) - 0.5f + (p[i - 1] - 0.5f) / (p[i - 1] - p[i]);
        }
    }
    return NAN;
}

/// Ink box in output pixels, y up.
struct Box {
    float left, bottom, right, top;
    float width() const { return right - left; }
    float height() const { return top - bottom; }
};

/// The box where `channel` reaches half its full value.
inline Box measureInk(const Image& image, int channel = 0) {
    const std::vector<float> columns = columnProfile(image, channel);
    const std::vector<float> rows = rowProfile(image, channel);
    return {risingEdge(columns), risingEdge(rows), fallingEdge(columns), fallingEdge(rows)};
}

/// An atlas with a record's tables and metrics but no texture: enough to measure text.
inline fx::FontAtlas measuringAtlas(const fx::EmbeddedFont& font) {
    fx::FontAtlas atlas;
    atlas.width = font.atlasWidth;
    atlas.height = font.atlasHeight;
    atlas.adoptTables(font);
    return atlas;
}

/// Ink box of `word` in em with `atlas`'s font.
inline blazonet::InkBox inkOf(const fx::FontAtlas& atlas, std::u32string_view word) {
    blazonet::InkBox box{NAN, NAN, NAN, NAN};
    atlas.inkBounds(word, 0.0f, box.minX, box.minY, box.maxX, box.maxY);
    return box;
}

} // namespace wordtest
