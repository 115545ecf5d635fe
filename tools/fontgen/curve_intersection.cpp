/*
 * Finds where two Bezier edges meet by recursive subdivision: intersectPieces drops pairs whose
 * control boxes are apart, halves the less flat piece, and once both pieces are straight within
 * tolerance intersects their chords. Each Piece carries its parameter range on the original edge,
 * so chord crossings map back to ta and tb, and addCrossing drops near-duplicates.
 */
#include "curve_intersection.h"

#include <cmath>

namespace {

struct Piece {
    Edge edge;
    double t0, t1; // parameter range on the original edge
};

bool overlaps(const Bounds& a, const Bounds& b) {
    return a.left <= b.right && b.left <= a.right && a.bottom <= b.top && b.bottom <= a.top;
}

// Largest distance of an inner control point from the chord.
double flatness(const Edge& e) {
    Vec2 chord = e.end() - e.start();
    double len = length(chord);
    double worst = 0;
    for (int i = 1; i < e.degree; ++i) {
        Vec2 d = e.p[i] - e.start();
        // When the chord has zero length, each control point's distance from the start stands in
        // for its distance from the chord.
        worst = std::max(worst, len > 0 ? std::fabs(cross(chord, d)) / len : length(d));
    }
    return worst;
}

void halve(const Piece& p, Piece& first, Piece& second) {
    double mid = 0.5 * (p.t0 + p.t1);
    splitEdge(p.edge, 0.5, first.edge, second.edge);
    first.t0 = p.t0;
    first.t1 = mid;
    second.t0 = mid;
    second.t1 = p.t1;
}

void addCrossing(std::vector<EdgeCrossing>& out, double ta, double tb) {
    for (const EdgeCrossing& c : out)
        if (std::fabs(c.ta - ta) < 1e-7 && std::fabs(c.tb - tb) < 1e-7) return;
    out.push_back({ta, tb});
}

// Crossing of two straight chords, mapped back to the pieces' parameter ranges.
void chordCrossing(const Piece& a, const Piece& b, std::vector<EdgeCrossing>& out) {
    Vec2 p = a.edge.start(), r = a.edge.end() - p;
    Vec2 q = b.edge.start(), s = b.edge.end() - q;
    double den = cross(r, s);
    // Parallel chords, collinear overlaps included, give no crossing.
    if (den == 0) return;
    // Solves p + u r = q + v s with cross products. Example: chords (0,0)-(2,0) and (1,-1)-(1,1)
    // give den 4, u = 0.5, v = 0.5.
    double u = cross(q - p, s) / den, v = cross(q - p, r) / den;
    const double slack = 1e-9;
    if (u < -slack || u > 1 + slack || v < -slack || v > 1 + slack) return;
    u = std::fmin(1.0, std::fmax(0.0, u));
    v = std::fmin(1.0, std::fmax(0.0, v));
    addCrossing(out, a.t0 + u * (a.t1 - a.t0), b.t0 + v * (b.t1 - b.t0));
}

void intersectPieces(const Piece& a, const Piece& b, double tolerance, int depth,
                     std::vector<EdgeCrossing>& out) {
    if (!overlaps(controlBounds(a.edge), controlBounds(b.edge))) return;
    bool flatA = flatness(a.edge) <= tolerance, flatB = flatness(b.edge) <= tolerance;
    // The depth cap stops recursion for pieces that never get flat enough, taking their chords as
    // they stand.
    if ((flatA && flatB) || depth > 48) {
        chordCrossing(a, b, out);
        return;
    }
    // Subdivide the less straight piece.
    Piece first, second;
    // An already flat piece is never split further; the other one is.
    if (!flatA && (flatB || flatness(a.edge) >= flatness(b.edge))) {
        halve(a, first, second);
        intersectPieces(first, b, tolerance, depth + 1, out);
        intersectPieces(second, b, tolerance, depth + 1, out);
    } else {
        halve(b, first, second);
        intersectPieces(a, first, tolerance, depth + 1, out);
        intersectPieces(a, second, tolerance, depth + 1, out);
    }
}

} // namespace

std::vector<EdgeCrossing> intersectEdges(const Edge& a, const Edge& b, double tolerance) {
    std::vector<EdgeCrossing> out;
    intersectPieces({a, 0, 1}, {b, 0, 1}, tolerance, 0, out);
    return out;
}
