#pragma once
// Assigns channel colours to edges so that the median of the three channel distances keeps
// corners sharp.
#include "shape.h"

/// Colours every contour of `shape`: a contour without corners is white; between corners the
/// colour changes so that the two edges meeting at a corner share exactly one channel. A
/// contour with a single corner is split into at least three edges for that. A corner is a
/// vertex where the direction turns by more than `cornerAngle` radians.
void colorEdges(Shape& shape, double cornerAngle);
