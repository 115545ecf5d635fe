#pragma once
// Finds pixels where the three colour channels disagree so that their median would put ink
// in the wrong place, and replaces their colour channels with the true distance.
#include "distance_field.h"
#include "true_distance.h"

#include <vector>

/// How the field is judged: it is redrawn the way the word shader does (bilinear sample,
/// median, true distance where the two differ by more than a pixel) at each of `scales`
/// (screen pixels per field pixel) and compared with the exact distance at `samples` x
/// `samples` points per pixel cell.
struct ErrorCorrectionSettings {
    double range = 10;       // field pixels across the stored distance band
    double pixelsPerEm = 64; // field resolution
    std::vector<double> scales = {0.75, 2.0, 6.25};
    int samples = 4;
    double tolerance = 0.15; // largest accepted coverage difference
};

/// Rounds every value of `field` to what an 8-bit channel stores for it.
void quantize(DistanceField& field, double range);

/// Corrects `field` (already quantized) in place against the exact distances of `exact`;
/// returns the number of pixels changed.
int correctErrors(DistanceField& field, const TrueDistance& exact,
                  const ErrorCorrectionSettings& settings);
