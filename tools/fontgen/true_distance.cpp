/*
 * Scans every boundary edge for the nearest, skipping edges whose control bounds are no nearer
 * than the best so far; the filled shape's winding sets the sign.
 */
#include "true_distance.h"

#include "edge_distance.h"

#include <cmath>

TrueDistance::TrueDistance(const Shape& shape, const Shape& filled) : filled_(filled) {
    for (const Contour& c : shape.contours)
        for (const Edge& e : c.edges)
            edges_.push_back({&e, controlBounds(e)});
}

double TrueDistance::at(Vec2 p) const {
    double best = 1e300;
    for (const auto& [edge, bounds] : edges_) {
        if (boundsDistance(bounds, p) >= best) continue;
        best = std::min(best, std::fabs(edgeDistance(*edge, p).distance));
    }
    return windingNumber(filled_, p) != 0 ? best : -best;
}
