#include "overlap_removal.h"

#include "curve_intersection.h"
#include "edge_distance.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr double kTolerance = 1e-7; // em: crossings closer than this to a vertex meet it
constexpr double kProbe = 1e-5;     // em: how far beside an edge its sides are tested

struct Split {
    double t;
    Vec2 point;
};

bool near(Vec2 a, Vec2 b) {
    return length(a - b) <= kTolerance;
}

// Ends of `a` that lie inside edge `b` (collinear overlaps and T-junctions) cut `b`.
void addVerticesOn(const Edge& a, const Edge& b, std::vector<Split>& splitsOfB) {
    for (Vec2 v : {a.start(), a.end()}) {
        if (near(v, b.start()) || near(v, b.end())) continue;
        EdgeDistance d = edgeDistance(b, v);
        if (std::fabs(d.distance) <= kTolerance) splitsOfB.push_back({d.t, v});
    }
}

// Where each edge must be cut: crossings with other edges away from its own ends, and the
// ends of other edges that lie on it.
std::vector<std::vector<Split>> findSplits(const std::vector<Edge>& edges) {
    std::vector<std::vector<Split>> splits(edges.size());
    for (size_t a = 0; a < edges.size(); ++a)
        for (size_t b = a + 1; b < edges.size(); ++b) {
            addVerticesOn(edges[a], edges[b], splits[b]);
            addVerticesOn(edges[b], edges[a], splits[a]);
            for (const EdgeCrossing& c : intersectEdges(edges[a], edges[b], kTolerance)) {
                Vec2 pa = pointAt(edges[a], c.ta), pb = pointAt(edges[b], c.tb);
                bool endA = near(pa, edges[a].start()) || near(pa, edges[a].end());
                bool endB = near(pb, edges[b].start()) || near(pb, edges[b].end());
                if (endA && endB) continue;
                // Both pieces must meet in exactly the same point; a vertex wins.
                Vec2 x = endA   ? (near(pa, edges[a].start()) ? edges[a].start() : edges[a].end())
                         : endB ? (near(pb, edges[b].start()) ? edges[b].start() : edges[b].end())
                                : mix(pa, pb, 0.5);
                if (!endA) splits[a].push_back({c.ta, x});
                if (!endB) splits[b].push_back({c.tb, x});
            }
        }
    for (auto& s : splits)
        std::sort(s.begin(), s.end(), [](const Split& l, const Split& r) { return l.t < r.t; });
    return splits;
}

// Cuts `e` at `splits` (ascending); neighbouring pieces share their end points exactly.
void cutEdge(const Edge& e, const std::vector<Split>& splits, std::vector<Edge>& pieces) {
    Edge rest = e;
    double done = 0;
    for (const Split& s : splits) {
        double local = (s.t - done) / (1 - done);
        if (local <= 0 || local >= 1 || near(s.point, rest.start())) continue;
        Edge before, after;
        splitEdge(rest, local, before, after);
        before.p[before.degree] = s.point;
        after.p[0] = s.point;
        if (!isDegenerate(before)) pieces.push_back(before);
        rest = after;
        done = s.t;
    }
    if (!isDegenerate(rest)) pieces.push_back(rest);
}

// Keeps a piece only where it separates filled from empty, turned so the fill is on its right.
bool orientPiece(const Shape& shape, Edge& piece) {
    Vec2 mid = pointAt(piece, 0.5);
    Vec2 n = rightNormal(directionAt(piece, 0.5));
    bool right = windingNumber(shape, mid + kProbe * n) != 0;
    bool left = windingNumber(shape, mid - kProbe * n) != 0;
    if (right == left) return false;
    if (left) piece = reversed(piece);
    return true;
}

// Coinciding boundary pieces of two contours are kept once.
bool contains(const std::vector<Edge>& pieces, const Edge& e) {
    for (const Edge& p : pieces) {
        if (p.degree != e.degree) continue;
        bool same = true;
        for (int i = 0; i <= e.degree && same; ++i)
            same = near(p.p[i], e.p[i]);
        if (same) return true;
    }
    return false;
}

// Links pieces end to start into closed contours, in input order where there is a choice.
std::vector<Contour> chainPieces(const std::vector<Edge>& pieces) {
    std::multimap<std::pair<double, double>, size_t> byStart;
    for (size_t i = 0; i < pieces.size(); ++i)
        byStart.insert({{pieces[i].start().x, pieces[i].start().y}, i});
    std::vector<bool> used(pieces.size(), false);
    std::vector<Contour> contours;
    for (size_t first = 0; first < pieces.size(); ++first) {
        if (used[first]) continue;
        Contour c;
        size_t current = first;
        while (true) {
            used[current] = true;
            c.edges.push_back(pieces[current]);
            Vec2 end = pieces[current].end();
            if (end == pieces[first].start()) break;
            auto range = byStart.equal_range({end.x, end.y});
            size_t next = pieces.size();
            for (auto it = range.first; it != range.second; ++it)
                if (!used[it->second]) next = std::min(next, it->second);
            if (next == pieces.size()) break;
            current = next;
        }
        contours.push_back(c);
    }
    return contours;
}

} // namespace

Shape removeOverlaps(const Shape& shape) {
    std::vector<Edge> edges;
    for (const Contour& c : shape.contours)
        edges.insert(edges.end(), c.edges.begin(), c.edges.end());
    std::vector<std::vector<Split>> splits = findSplits(edges);
    std::vector<Edge> pieces;
    for (size_t i = 0; i < edges.size(); ++i) {
        std::vector<Edge> cut;
        cutEdge(edges[i], splits[i], cut);
        for (Edge& piece : cut)
            if (orientPiece(shape, piece) && !contains(pieces, piece)) pieces.push_back(piece);
    }
    Shape out;
    out.contours = chainPieces(pieces);
    return out;
}
