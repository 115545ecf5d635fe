#pragma once
// Distance from a point to one edge: the true signed distance, and the pseudo-distance
// that extends the edge along its end tangents.
#include "shape.h"

/// Signed distance to an edge at its nearest point. Positive on the edge's right side,
/// which is the filled side once contours are oriented clockwise.
struct EdgeDistance {
    double distance = -1e300; // signed true distance
    double orthogonality = 0; // |sin| of the angle between the edge and the point; ties
    double t = 0;             // parameter of the nearest point, in [0, 1]
};

/// True when `a` is nearer than `b`; at equal distance (a shared vertex) the edge that the
/// point faces more squarely wins, which gives the correct sign at corners.
bool nearer(const EdgeDistance& a, const EdgeDistance& b);

/// Nearest point of `edge` to p and the signed distance there.
EdgeDistance edgeDistance(const Edge& edge, Vec2 p);

/// Pseudo-distance to `edge` given its nearest point: beyond either end, the signed distance
/// to the tangent line at that end; otherwise the true signed distance.
double pseudoDistance(const Edge& edge, const EdgeDistance& nearest, Vec2 p);

/// Smallest distance from p to any point of the control polygon's bounds (a lower bound of
/// the distance to the edge).
double boundsDistance(const Bounds& bounds, Vec2 p);
