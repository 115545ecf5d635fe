#pragma once
// Crossing points of two Bezier edges.
#include "shape.h"

#include <vector>

/// Parameters (on a and on b) of a point where two edges meet.
struct EdgeCrossing {
    double ta = 0;
    double tb = 0;
};

/// Every point where edges `a` and `b` cross or touch, found by subdividing both until
/// the pieces are straight to within `tolerance` em; collinear overlaps report nothing.
/// Crossings closer than `tolerance` to one another are reported once.
std::vector<EdgeCrossing> intersectEdges(const Edge& a, const Edge& b, double tolerance);
