#include "overlap_removal.h"

namespace {

// Filled side of a contour, probed just beside the middle of its longest edge.
bool filledOnRight(const Shape& shape, const Contour& c) {
    const Edge* longest = &c.edges.front();
    double best = -1;
    for (const Edge& e : c.edges) {
        double len = length(e.end() - e.start()) + length(e.p[1] - e.p[0]);
        if (len > best) {
            best = len;
            longest = &e;
        }
    }
    Vec2 mid = pointAt(*longest, 0.5);
    Vec2 n = rightNormal(directionAt(*longest, 0.5));
    double eps = 1e-6;
    bool right = windingNumber(shape, mid + eps * n) != 0;
    bool left = windingNumber(shape, mid - eps * n) != 0;
    return right || !left;
}

Contour reversedContour(const Contour& c) {
    Contour r;
    for (auto it = c.edges.rbegin(); it != c.edges.rend(); ++it)
        r.edges.push_back(reversed(*it));
    return r;
}

} // namespace

Shape removeOverlaps(const Shape& shape) {
    Shape out;
    for (const Contour& c : shape.contours) {
        if (c.edges.empty()) continue;
        out.contours.push_back(filledOnRight(shape, c) ? c : reversedContour(c));
    }
    return out;
}
