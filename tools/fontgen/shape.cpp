/*
 * Evaluates, differentiates, splits and bounds Bezier edges of degree 1 to 3, and tests points
 * against a shape. windingNumber gathers, through addRowCrossings, where every edge crosses the
 * horizontal row through a point and sums the directions of the crossings to its right. Bounds
 * start inverted so that the first include sets all four sides.
 */
#include "shape.h"

#include "equation_solver.h"

#include <algorithm>
#include <cmath>

void Bounds::include(Vec2 p) {
    left = std::min(left, p.x);
    bottom = std::min(bottom, p.y);
    right = std::max(right, p.x);
    top = std::max(top, p.y);
}

Vec2 pointAt(const Edge& e, double t) {
    double s = 1 - t;
    switch (e.degree) {
    case 1:
        return mix(e.p[0], e.p[1], t);
    case 2:
        // Bernstein form: at t = 0.5 the weights are 0.25, 0.5 and 0.25.
        return (s * s) * e.p[0] + (2 * s * t) * e.p[1] + (t * t) * e.p[2];
    // Any degree other than 1 or 2 is evaluated as a cubic.
    default:
        return (s * s * s) * e.p[0] + (3 * s * s * t) * e.p[1] + (3 * s * t * t) * e.p[2] +
               (t * t * t) * e.p[3];
    }
}

Vec2 derivativeAt(const Edge& e, double t) {
    double s = 1 - t;
    switch (e.degree) {
    case 1:
        return e.p[1] - e.p[0];
    case 2:
        return (2 * s) * (e.p[1] - e.p[0]) + (2 * t) * (e.p[2] - e.p[1]);
    default:
        return (3 * s * s) * (e.p[1] - e.p[0]) + (6 * s * t) * (e.p[2] - e.p[1]) +
               (3 * t * t) * (e.p[3] - e.p[2]);
    }
}

Vec2 secondDerivativeAt(const Edge& e, double t) {
    switch (e.degree) {
    case 1:
        return {0, 0};
    case 2:
        return 2 * (e.p[2] - 2 * e.p[1] + e.p[0]);
    default:
        return (6 * (1 - t)) * (e.p[2] - 2 * e.p[1] + e.p[0]) +
               (6 * t) * (e.p[3] - 2 * e.p[2] + e.p[1]);
    }
}

Vec2 directionAt(const Edge& e, double t) {
    Vec2 d = derivativeAt(e, t);
    // When control points coincide at an end, the derivative there vanishes and gives no
    // direction.
    if (length(d) > 1e-12) return d;
    // Coinciding control points at an end: the chord gives the direction.
    return e.p[e.degree] - e.p[0];
}

void splitEdge(const Edge& e, double t, Edge& before, Edge& after) {
    before = e;
    after = e;
    // de Casteljau: successive interpolation levels give both halves' control points.
    Vec2 level[4][4];
    for (int i = 0; i <= e.degree; ++i)
        level[0][i] = e.p[i];
    // Level k holds the degree + 1 - k points interpolated k times; level[degree][0] is the point
    // at t.
    for (int k = 1; k <= e.degree; ++k)
        for (int i = 0; i <= e.degree - k; ++i)
            level[k][i] = mix(level[k - 1][i], level[k - 1][i + 1], t);
    for (int k = 0; k <= e.degree; ++k) {
        before.p[k] = level[k][0];
        // before takes the first point of each level and after the last, read from the deepest
        // level up, so after starts at the split point and ends at the original end.
        after.p[k] = level[e.degree - k][k];
    }
}

Edge reversed(const Edge& e) {
    Edge r = e;
    for (int i = 0; i <= e.degree; ++i)
        r.p[i] = e.p[e.degree - i];
    return r;
}

void includeEdgeBounds(const Edge& e, Bounds& b) {
    b.include(e.start());
    b.include(e.end());
    if (e.degree == 1) return;
    // Interior extrema are where one derivative component vanishes.
    for (int axis = 0; axis < 2; ++axis) {
        auto c = [&](int i) { return axis == 0 ? e.p[i].x : e.p[i].y; };
        double roots[2];
        int n = 0;
        if (e.degree == 2) {
            double den = c(0) - 2 * c(1) + c(2);
            // The quadratic's derivative is zero at t = (c0 - c1) / (c0 - 2c1 + c2): control
            // values 0, 2, 0 give t = 0.5. A zero denominator means a constant derivative and no
            // interior extremum.
            if (den != 0) roots[n++] = (c(0) - c(1)) / den;
        } else {
            // These are the coefficients of the cubic's derivative divided by 3; a negative root
            // count from solveQuadratic is treated as no roots.
            double a = -c(0) + 3 * c(1) - 3 * c(2) + c(3);
            double bq = 2 * (c(0) - 2 * c(1) + c(2));
            double cq = c(1) - c(0);
            n = std::max(0, solveQuadratic(roots, a, bq, cq));
        }
        for (int i = 0; i < n; ++i)
            if (roots[i] > 0 && roots[i] < 1) b.include(pointAt(e, roots[i]));
    }
}

// The curve lies in the convex hull of its control points, so these bounds contain it and need no
// root finding.
Bounds controlBounds(const Edge& e) {
    Bounds b;
    for (int i = 0; i <= e.degree; ++i)
        b.include(e.p[i]);
    return b;
}

Bounds shapeBounds(const Shape& shape) {
    Bounds b;
    for (const Contour& c : shape.contours)
        for (const Edge& e : c.edges)
            includeEdgeBounds(e, b);
    return b;
}

// Exact comparison: points that differ by any amount make the edge non-degenerate.
bool isDegenerate(const Edge& e) {
    for (int i = 1; i <= e.degree; ++i)
        if (e.p[i] != e.p[0]) return false;
    return true;
}

namespace {

// Parameters in [0, 1) where the edge's y equals `y` (the end t = 1 belongs to the next edge).
int rowParameters(const Edge& e, double y, double t[3]) {
    // The coordinates are shifted so the row lies at zero, and the roots of y(t) are solved in
    // power form.
    double y0 = e.p[0].y - y;
    double roots[3];
    int n;
    if (e.degree == 1) {
        double dy = e.p[1].y - e.p[0].y;
        if (dy == 0) return 0;
        roots[0] = -y0 / dy;
        n = 1;
    } else if (e.degree == 2) {
        double y1 = e.p[1].y - y, y2 = e.p[2].y - y;
        n = solveQuadratic(roots, y0 - 2 * y1 + y2, 2 * (y1 - y0), y0);
    } else {
        double y1 = e.p[1].y - y, y2 = e.p[2].y - y, y3 = e.p[3].y - y;
        n = solveCubic(roots, -y0 + 3 * y1 - 3 * y2 + y3, 3 * y0 - 6 * y1 + 3 * y2,
                       -3 * y0 + 3 * y1, y0);
    }
    int count = 0;
    for (int i = 0; i < n; ++i)
        if (roots[i] >= 0 && roots[i] < 1) t[count++] = roots[i];
    return count;
}

} // namespace

void addRowCrossings(const Edge& e, double y, std::vector<std::pair<double, int>>& crossings) {
    // Font vertices sit on a grid that texel rows can hit exactly; a row nudged off that
    // grid never passes through a vertex, so every crossing is counted exactly once.
    y += 1.3371e-9;
    Bounds b = controlBounds(e);
    // A row outside the control bounds cannot meet the edge.
    if (y < b.bottom || y > b.top) return;
    double t[3];
    int n = rowParameters(e, y, t);
    for (int i = 0; i < n; ++i) {
        double dy = derivativeAt(e, t[i]).y;
        // Where the curve only touches the row, it does not cross it.
        if (dy == 0) {
            double before = pointAt(e, std::max(0.0, t[i] - 1e-6)).y - y;
            double after = pointAt(e, std::min(1.0, t[i] + 1e-6)).y - y;
            if ((before < 0) == (after < 0)) continue;
            dy = after - before;
        }
        crossings.push_back({pointAt(e, t[i]).x, dy > 0 ? 1 : -1});
    }
}

int windingNumber(const Shape& shape, Vec2 p) {
    std::vector<std::pair<double, int>> crossings;
    for (const Contour& c : shape.contours)
        for (const Edge& e : c.edges)
            addRowCrossings(e, p.y, crossings);
    int winding = 0;
    // Only crossings to the right of p count, like a ray cast towards +x; upward crossings add 1
    // and downward ones subtract 1.
    for (auto& [x, dir] : crossings)
        if (x > p.x) winding += dir;
    return winding;
}
