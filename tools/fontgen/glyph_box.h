#pragma once
// The atlas box of a glyph: its outline bounds grown by a border and snapped outwards to
// whole pixels.
#include "distance_field.h"

/// Pixel box holding `outline` (em) at `pixelsPerEm` with at least `border` pixels to spare
/// on every side.
PixelBox glyphPixelBox(const Bounds& outline, double pixelsPerEm, double border);
