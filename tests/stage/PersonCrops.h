#pragma once
// Cutting at a person's own scale: a square window around each person, the window through a
// segmentation net at its input size, the answers put back into one full-frame matte where
// overlaps keep the larger value (one crop never erases another). No GL.
#include "effect/person/EmbeddedPersonNet.h"
#include "effect/person/StageTracker.h"
#include "nn/ReferenceNet.h"
#include "stage/StagePhoto.h"

#include <vector>

namespace stage {

/// A window on the picture in pixels (edges, not centres); it may reach outside the picture.
struct Window {
    double x = 0, y = 0, w = 0, h = 0;
};

/// Crop side as a multiple of the person's larger extent (MediaPipe's pose pipeline uses 1.25):
/// the plug-in's own.
constexpr double kCropScale = blazonet::person::kCropScale;

/// The square window centred on the outline's bounding box, `scale` × its larger side.
/// One of the plug-in's embedded nets, read; throws on a damaged model (the tools' use).
fx::nn::NetModel embeddedNet(blazonet::person::PersonNet which);

Window squareWindowAround(const Polygon& outline, double scale = kCropScale);

/// The window's pixels area-averaged to the net's input size, black outside the picture;
/// RGB in [0, 1], row 0 at the top.
refnet::Tensor windowInput(const Picture& p, const Window& win, fx::nn::Shape input);

/// Puts a one-channel answer back: each picture pixel whose centre lies in the window takes
/// the larger of its value and the answer sampled there (half-pixel centres, clamped).
void pasteMax(std::vector<float>& matte, int w, int h, const refnet::Tensor& answer,
              const Window& win);

/// The net's one-channel answer (its output tensor, or the last op's when `output` < 0).
refnet::Tensor runNet(const fx::nn::NetModel& net, const refnet::Tensor& input);

/// The whole picture stretched into the net (the key as it stands), answered at full size.
std::vector<float> wholeFrameMatte(const fx::nn::NetModel& net, const Picture& p);

/// One square window per outline through the net, pasted back by maximum; 0 elsewhere.
std::vector<float> cropMatte(const fx::nn::NetModel& net, const Picture& p,
                             const std::vector<Polygon>& outlines);

/// Square tiles in `rows` rows overlapping by half, as many columns as cover the width the
/// same way, spread evenly from edge to edge (one column or row when the side is shorter).
std::vector<Window> tileWindows(int w, int h, int rows = 3);

/// Every tile through the net, pasted back by maximum: the frame searched at a finer scale
/// without knowing where anyone is.
std::vector<float> tiledMatte(const fx::nn::NetModel& net, const Picture& p, int rows = 3);

/// Boxes (as four-corner outlines) of the 4-connected regions of `keyed` at least
/// `minHeight` pixels tall: candidate people from a matte.
std::vector<Polygon> keyedRegions(const std::vector<uint8_t>& keyed, int w, int h, int minHeight);

} // namespace stage
