#include "glyph_builder.h"

#include "edge_coloring.h"
#include "error_correction.h"
#include "glyph_box.h"
#include "overlap_removal.h"

GlyphField buildGlyphField(const GlyphOutline& glyph, const FieldSettings& settings) {
    GlyphField out;
    Shape shape = removeOverlaps(glyph.shape);
    Bounds bounds = shapeBounds(shape);
    if (bounds.empty()) return out;
    colorEdges(shape, settings.cornerAngle, settings.colorReach / settings.pixelsPerEm,
               settings.tightTurn / settings.pixelsPerEm);
    out.box = glyphPixelBox(bounds, settings.pixelsPerEm, settings.border);
    // Far enough that every pixel of the box is exact where it is not saturated.
    double limit = 4 * (settings.border + settings.distanceRange);
    out.field = generateDistanceField(shape, glyph.shape, out.box, settings.pixelsPerEm, limit);
    ErrorCorrectionSettings ec;
    ec.range = settings.distanceRange;
    ec.pixelsPerEm = settings.pixelsPerEm;
    quantize(out.field, settings.distanceRange);
    out.correctedPixels = correctErrors(out.field, TrueDistance(shape, glyph.shape), ec);
    return out;
}
