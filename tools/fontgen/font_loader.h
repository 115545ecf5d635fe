#pragma once
// Reads a font file with FreeType: vertical metrics, and each character's outline and
// advance in em, unhinted.
#include "shape.h"

#include <cstdint>
#include <memory>
#include <string>

/// Vertical metrics in em; `lineHeight` is ascender minus descender.
struct FontMetrics {
    double ascender = 0;
    double descender = 0;
    double lineHeight = 0;
    double capHeight = 0;
};

/// One character's outline (possibly empty) and horizontal advance, in em.
struct GlyphOutline {
    uint32_t codepoint = 0;
    double advance = 0;
    Shape shape;
};

/// An open font file. Create with `openFont`; closes itself.
class FontFile {
  public:
    ~FontFile();
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    /// Vertical metrics; the cap height falls back to the top of "H" when the font lacks it.
    FontMetrics metrics() const;
    /// True when the font maps `codepoint` to a glyph.
    bool hasCharacter(uint32_t codepoint) const;
    /// Outline and advance of `codepoint`; false with `error` set when FreeType fails.
    bool loadGlyph(uint32_t codepoint, GlyphOutline& out, std::string& error) const;

  private:
    friend std::unique_ptr<FontFile> openFont(const std::string& path, std::string& error);
    FontFile() = default;
    struct Handles;
    std::unique_ptr<Handles> handles_;
};

/// Opens the font at `path`; null with `error` set when it cannot be read.
std::unique_ptr<FontFile> openFont(const std::string& path, std::string& error);
