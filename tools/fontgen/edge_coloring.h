#pragma once
// Assigns channel colours to edges so that the median of the three channel distances keeps
// corners sharp and thin gaps open.
#include "shape.h"

/// Colours every edge of `shape` cyan, magenta or yellow. A contour is cut into spans at its
/// corners (vertices where the direction turns by more than `cornerAngle` radians); a contour
/// with a single corner is cut into three spans, one without corners stays one span. Spans
/// that meet at a corner always differ; spans closer than `reach` em to one another differ
/// where the three colours allow it. A run of edges shorter than `tight` em in all that
/// turns like a corner is treated as one corner and coloured black (no channel).
void colorEdges(Shape& shape, double cornerAngle, double reach, double tight);
