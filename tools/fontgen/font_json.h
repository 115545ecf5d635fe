#pragma once
// The font description file that accompanies each atlas image.
#include <cstdint>
#include <string>
#include <vector>

#include "font_loader.h"
#include "kerning.h"

/// Where the font file came from.
struct FontSource {
    std::string package;
    std::string version;
    std::string file;
    std::string sha256;
};

/// One glyph row: advance and plane box in em, atlas box in whole pixels from the left and
/// bottom edges. The space has an all-zero box.
struct GlyphEntry {
    uint32_t codepoint = 0;
    double advance = 0;
    double planeLeft = 0, planeBottom = 0, planeRight = 0, planeTop = 0;
    int atlasLeft = 0, atlasBottom = 0, atlasRight = 0, atlasTop = 0;
};

/// Everything the description file holds.
struct FontDescription {
    std::string name;
    std::string displayName;
    FontSource source;
    int atlasWidth = 0;
    int atlasHeight = 0;
    double pixelsPerEm = 64;
    double distanceRange = 10;
    FontMetrics metrics;
    std::vector<GlyphEntry> glyphs;
    std::vector<KernPair> kerning;
};

/// The description as JSON text; numbers are float32 values written so they round-trip.
std::string formatFontJson(const FontDescription& font);

/// Writes `text` to `path`; false with `error` set on failure.
bool writeTextFile(const std::string& path, const std::string& text, std::string& error);
