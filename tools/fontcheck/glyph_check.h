#pragma once
// Redraws one glyph from the atlas the way the word shader does and compares it, pixel by
// pixel, with FreeType's rendering of the same outline at the same scale and placement.
#include "atlas_sampler.h"
#include "font_description.h"
#include "reference_glyph.h"

struct CheckSettings {
    int pixelsPerEm = 128;
    double originX = 0.3125; // sub-pixel pen placement, a multiple of 1/64
    double originY = 0.6875;
    double atlasPixelsPerEm = 64;
    bool mipmaps = true;
};

/// Pixel tallies of one glyph at one size.
struct GlyphErrors {
    int artefacts = 0;         // |coverage difference| > 0.5
    int far = 0;               // artefacts whose centre is more than 2 px from the outline
    int unmendedArtefacts = 0; // the same count with the plain 1-pixel fallback threshold
    int unmendedFar = 0;
    int edgePixels = 0;      // pixels that FreeType covers partially
    double edgeErrorSum = 0; // sum of |difference| over them

    void add(const GlyphErrors& other);
};

/// Coverage of one fragment from a filtered atlas sample; `threshold` is how far (screen px)
/// the median may stray from the true distance before the true distance is used instead.
double msdfCoverage(const Rgba& sample, double screenPxRange, double threshold);

/// A picture of one comparison: FreeType's coverage in grey, pixels drawn too dark in red,
/// too light in blue, far artefacts in yellow; RGB, row 0 at the top.
struct ComparisonImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

/// Compares `glyph` drawn from `atlas` with `reference` (rendered with the same settings);
/// fills `image` when given.
GlyphErrors checkGlyph(const AtlasTexture& atlas, const FontDescription& font,
                       const CheckedGlyph& glyph, const ReferenceGlyph& reference,
                       const CheckSettings& settings, ComparisonImage* image = nullptr);
