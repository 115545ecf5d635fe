#pragma once
// Reduces a glyph whose contours overlap (or cross themselves) to the boundary of its
// filled area, so that distances follow what is drawn rather than hidden inner edges.
#include "shape.h"

/// The boundary of the non-zero filled area of `shape` as contours whose filled side is on
/// the right of every edge. A shape without crossings keeps its edges, reoriented if needed.
Shape removeOverlaps(const Shape& shape);
