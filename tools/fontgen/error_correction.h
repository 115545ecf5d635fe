#pragma once
// Finds pixels where the three colour channels disagree so that their median would put ink
// in the wrong place: replaces their colour channels with the true distance, or steps them
// a stored level at a time until the redrawn glyph follows the outline.
#include "distance_field.h"
#include "true_distance.h"

#include <vector>

/// How the field is judged: it is redrawn the way the word shader does (bilinear sample,
/// median, the true distance where the two differ by more than max(1 screen pixel, 1 field
/// pixel)) at each of `scales` (screen pixels per field pixel: 48, 128 and 400 pixels per
/// em) and compared with the exact distance at `samples` x `samples` points per pixel cell.
struct ErrorCorrectionSettings {
    double range = 10;       // field pixels across the stored distance band
    double pixelsPerEm = 64; // field resolution
    std::vector<double> scales = {0.75, 2.0, 6.25};
    int samples = 8;
    double tolerance = 0.15; // largest accepted coverage difference
};

/// Exact distances (in pixels) at the sample points of each pixel cell of one box, computed
/// on first use and kept, so several candidate fields of one glyph share them.
class ExactSamples {
  public:
    ExactSamples(const TrueDistance& exact, const PixelBox& box, const ErrorCorrectionSettings& s);
    /// Samples of the cell between the centres of pixels (i, j) and (i + 1, j + 1), row by row.
    const std::vector<float>& cell(int i, int j);

  private:
    const TrueDistance& exact_;
    PixelBox box_;
    double pixelsPerEm_;
    int samples_;
    std::vector<std::vector<float>> cells_;
};

/// What a correction did and left.
struct CorrectionResult {
    int changedPixels = 0;
    int remainingErrors = 0; // weighted count of sample points still off afterwards
};

/// Rounds every value of `field` to what an 8-bit channel stores for it.
void quantize(DistanceField& field, double range);

/// Corrects `field` (already quantized) in place against the exact distances in `exact`:
/// pixels whose median lies on the wrong side of the outline, and pixels whose flattening
/// removes misses nearby, get the true distance in all channels; pixels around the misses
/// that remain have their colour channels nudged while that lowers the squared miss.
CorrectionResult correctErrors(DistanceField& field, ExactSamples& exact,
                               const ErrorCorrectionSettings& settings);
