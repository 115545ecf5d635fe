#pragma once
// Turns one glyph outline into its distance field: overlap removal, edge colouring,
// distance sampling and error correction.
#include "distance_field.h"
#include "font_loader.h"

#include <vector>

/// Settings shared by every glyph of an atlas.
struct FieldSettings {
    double pixelsPerEm = 64;
    double distanceRange = 10; // pixels from fully outside to fully inside
    double border = 7;         // pixels kept around the outline bounds
    double cornerAngle = 0.14; // radians of turn above which a vertex is a sharp corner
    double colorReach = 4;     // pixels within which separate edge runs get different colours
    // Candidate lengths (pixels) below which a sharply turning run of edges counts as one
    // corner; each glyph keeps the candidate whose field has the fewest errors.
    std::vector<double> tightTurns = {1.25, 0, 2.0};
};

/// A glyph's distance field over its pixel box; an empty glyph has a zero-sized box.
struct GlyphField {
    PixelBox box;
    DistanceField field;
    int correctedPixels = 0;
};

/// Builds the field of `glyph`.
GlyphField buildGlyphField(const GlyphOutline& glyph, const FieldSettings& settings);
