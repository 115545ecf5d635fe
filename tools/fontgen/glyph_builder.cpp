#include "glyph_builder.h"

#include "edge_coloring.h"
#include "error_correction.h"
#include "glyph_box.h"
#include "overlap_removal.h"

namespace {

// One candidate field: the shape coloured with `tightTurn`, sampled and corrected.
GlyphField candidateField(const Shape& resolved, const Shape& drawn, const PixelBox& box,
                          const FieldSettings& settings, double tightTurn, ExactSamples& exact,
                          const ErrorCorrectionSettings& ec, int& remainingErrors) {
    Shape shape = resolved;
    colorEdges(shape, settings.cornerAngle, settings.colorReach / settings.pixelsPerEm,
               tightTurn / settings.pixelsPerEm);
    GlyphField out;
    out.box = box;
    // Far enough that every pixel of the box is exact where it is not saturated.
    double limit = 4 * (settings.border + settings.distanceRange);
    out.field = generateDistanceField(shape, drawn, box, settings.pixelsPerEm, limit);
    quantize(out.field, settings.distanceRange);
    CorrectionResult r = correctErrors(out.field, exact, ec);
    out.correctedPixels = r.changedPixels;
    remainingErrors = r.remainingErrors;
    return out;
}

} // namespace

GlyphField buildGlyphField(const GlyphOutline& glyph, const FieldSettings& settings) {
    Shape shape = removeOverlaps(glyph.shape);
    Bounds bounds = shapeBounds(shape);
    if (bounds.empty()) return {};
    PixelBox box = glyphPixelBox(bounds, settings.pixelsPerEm, settings.border);
    ErrorCorrectionSettings ec;
    ec.range = settings.distanceRange;
    ec.pixelsPerEm = settings.pixelsPerEm;
    TrueDistance exact(shape, glyph.shape);
    ExactSamples samples(exact, box, ec);
    // Which colouring of tight turns serves a glyph best depends on its shapes: keep the
    // candidate that the judge finds fewest errors in (the first on a tie).
    GlyphField best;
    int bestErrors = -1;
    for (double tightTurn : settings.tightTurns) {
        int errors = 0;
        GlyphField candidate =
            candidateField(shape, glyph.shape, box, settings, tightTurn, samples, ec, errors);
        if (bestErrors < 0 || errors < bestErrors) {
            best = std::move(candidate);
            bestErrors = errors;
        }
    }
    return best;
}
