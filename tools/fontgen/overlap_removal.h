#pragma once
// Reduces a glyph whose contours overlap (or cross themselves) to the boundary of its
// filled area, so that distances follow what is drawn rather than hidden inner edges.
#include "shape.h"

/// The boundary of the non-zero filled area of `shape`: edges are cut where they cross,
/// pieces with filled or empty space on both sides are dropped, the rest are turned so the
/// fill lies on their right and linked into closed contours.
Shape removeOverlaps(const Shape& shape);
