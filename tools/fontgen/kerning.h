#pragma once
// Pair kerning read from a font file's own tables (GPOS pair adjustments or legacy 'kern').
#include <cstdint>
#include <string>
#include <vector>

struct KernPair {
    uint32_t first;
    uint32_t second;
    double adjustment; // em units added to the pen between `first` and `second`
};

/// Kerning of every ordered pair of `codepoints` that the font maps to glyphs: non-zero
/// pairs only, in em, sorted by (first, second) as signed 32-bit, no duplicates.
/// Code points the font lacks get no pairs. Throws std::runtime_error when the file
/// cannot be read as a font.
std::vector<KernPair> extractKerning(const std::string& ttfPath,
                                     const std::vector<uint32_t>& codepoints);
