#pragma once
// The parts of a generated font description (<Identifier>.json) that the check reads.
#include <cstdint>
#include <string>
#include <vector>

struct CheckedGlyph {
    uint32_t codepoint = 0;
    double planeLeft = 0, planeBottom = 0, planeRight = 0, planeTop = 0; // em, y up
    int atlasLeft = 0, atlasBottom = 0, atlasRight = 0, atlasTop = 0;    // px from bottom left
    bool empty() const { return atlasLeft >= atlasRight || atlasBottom >= atlasTop; }
};

struct FontDescription {
    std::string name;
    std::string sha256; // of the font file the atlas was made from
    int atlasWidth = 0;
    int atlasHeight = 0;
    double distanceRange = 0; // atlas px
    std::vector<CheckedGlyph> glyphs;
};

/// Reads and checks the description at `path`; false with `error` set when it is unusable.
bool loadFontDescription(const std::string& path, FontDescription& out, std::string& error);

/// The whole file as text; false with `error` set when it cannot be read.
bool readFile(const std::string& path, std::string& out, std::string& error);
