/*
 * Measures a point's distance to one Bezier edge: candidateParameters proposes parameters where
 * the nearest point can lie, edgeDistance keeps the closest and signs it through distanceAt, and
 * pseudoDistance extends it past the ends along the end tangents. boundsDistance gives a cheap
 * lower bound for skipping edges.
 */
#include "edge_distance.h"

#include "equation_solver.h"

#include <algorithm>
#include <cmath>

bool nearer(const EdgeDistance& a, const EdgeDistance& b) {
    double da = std::fabs(a.distance), db = std::fabs(b.distance);
    if (std::fabs(da - db) > 1e-12) return da < db;
    return a.orthogonality > b.orthogonality;
}

namespace {

EdgeDistance distanceAt(const Edge& e, Vec2 p, double t) {
    Vec2 q = pointAt(e, t);
    Vec2 toPoint = p - q;
    Vec2 dir = directionAt(e, t);
    double c = cross(normalize(dir), normalize(toPoint));
    EdgeDistance d;
    // A negative cross product puts the point on the right of the direction of travel, the
    // positive side.
    d.distance = (c < 0 ? 1 : -1) * length(toPoint);
    d.orthogonality = std::fabs(c);
    d.t = t;
    return d;
}

// Candidate parameters where the squared distance can be minimal: both ends and the
// interior stationary points.
int candidateParameters(const Edge& e, Vec2 p, double t[8]) {
    int n = 0;
    t[n++] = 0;
    t[n++] = 1;
    if (e.degree == 1) {
        Vec2 d = e.p[1] - e.p[0];
        double len2 = dot(d, d);
        // A line's nearest point is its clamped projection; zero-length lines rely on the two
        // ends.
        if (len2 > 0) t[n++] = std::clamp(dot(p - e.p[0], d) / len2, 0.0, 1.0);
    } else if (e.degree == 2) {
        // (B(t) - p) . B'(t) = 0 is a cubic in t.
        Vec2 qa = e.p[0] - p, ab = e.p[1] - e.p[0], br = e.p[2] - e.p[1] - ab;
        double roots[3];
        // Expanding (qa + 2t ab + t² br)·(ab + t br) gives these coefficients; roots at exactly 0
        // or 1 are skipped as the ends are already listed.
        int k = solveCubic(roots, dot(br, br), 3 * dot(ab, br), 2 * dot(ab, ab) + dot(qa, br),
                           dot(qa, ab));
        for (int i = 0; i < k; ++i)
            if (roots[i] > 0 && roots[i] < 1) t[n++] = roots[i];
    } else {
        // Quintic: Newton iterations from evenly spaced starts.
        constexpr int kStarts = 6;
        for (int s = 0; s < kStarts; ++s) {
            double u = (s + 0.5) / kStarts;
            for (int it = 0; it < 8; ++it) {
                Vec2 qp = pointAt(e, u) - p, d1 = derivativeAt(e, u), d2 = secondDerivativeAt(e, u);
                // Newton step on f(u) = (B(u) - p)·B'(u), whose derivative is |B'|² + (B - p)·B'';
                // unconverged results are still kept, since only the closest candidate wins.
                double f = dot(qp, d1), df = dot(d1, d1) + dot(qp, d2);
                if (df == 0) break;
                u = std::clamp(u - f / df, 0.0, 1.0);
            }
            t[n++] = u;
        }
    }
    return n;
}

} // namespace

EdgeDistance edgeDistance(const Edge& e, Vec2 p) {
    // Holds at most 8 candidates: two ends plus up to three cubic roots or six Newton starts.
    double t[8];
    int n = candidateParameters(e, p, t);
    EdgeDistance best;
    double bestLen2 = 1e300;
    for (int i = 0; i < n; ++i) {
        Vec2 q = pointAt(e, t[i]) - p;
        double len2 = dot(q, q);
        if (len2 < bestLen2) {
            bestLen2 = len2;
            best.t = t[i];
        }
    }
    // Recomputed at the chosen t so sign and orthogonality belong to that point.
    return distanceAt(e, p, best.t);
}

double pseudoDistance(const Edge& e, const EdgeDistance& nearest, Vec2 p) {
    if (nearest.t <= 0) {
        Vec2 dir = normalize(directionAt(e, 0));
        Vec2 toPoint = p - e.start();
        // Behind the start, the signed distance to the start tangent line replaces the true
        // distance.
        if (dot(toPoint, dir) < 0) return -cross(dir, toPoint);
    } else if (nearest.t >= 1) {
        Vec2 dir = normalize(directionAt(e, 1));
        Vec2 toPoint = p - e.end();
        if (dot(toPoint, dir) > 0) return -cross(dir, toPoint);
    }
    return nearest.distance;
}

double boundsDistance(const Bounds& b, Vec2 p) {
    double dx = std::max({b.left - p.x, 0.0, p.x - b.right});
    double dy = std::max({b.bottom - p.y, 0.0, p.y - b.top});
    return std::sqrt(dx * dx + dy * dy);
}
