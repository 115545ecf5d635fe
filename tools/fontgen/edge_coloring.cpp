#include "edge_coloring.h"

#include "edge_distance.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr EdgeColor kColors[3] = {EdgeColor::Cyan, EdgeColor::Magenta, EdgeColor::Yellow};

// A run of edges of one contour that gets one colour.
struct Span {
    int contour;
    int first; // index of its first edge in the contour
    int count;
    int color = 0;
    std::vector<int> neighbours; // spans that meet it at a corner
};

bool isCorner(Vec2 incoming, Vec2 outgoing, double cosThreshold) {
    return dot(normalize(incoming), normalize(outgoing)) < cosThreshold;
}

double chordLength(const Edge& e) {
    return length(e.end() - e.start());
}

double contourLength(const Contour& c) {
    double total = 0;
    for (const Edge& e : c.edges)
        total += chordLength(e);
    return total;
}

// Runs of short edges that together turn like a corner within less than `tight` em: a tip
// rounded off below the field's resolution. They are left out of the colour channels, so
// the channels meet in a sharp corner there; the true distance still follows them.
std::vector<std::pair<int, int>> tightTurns(const Contour& c, double cosThreshold, double tight) {
    std::vector<std::pair<int, int>> runs;
    int n = static_cast<int>(c.edges.size());
    if (n < 3) return runs;
    double limit = std::min(tight, 0.25 * contourLength(c));
    for (int i = 0; i < n;) {
        int end = i;
        double len = 0;
        while (end < n && len + chordLength(c.edges[end]) < limit)
            len += chordLength(c.edges[end++]);
        bool turns = end > i && isCorner(directionAt(c.edges[(i + n - 1) % n], 1),
                                         directionAt(c.edges[end % n], 0), cosThreshold);
        if (turns) runs.push_back({i, end});
        i = turns ? end : i + 1;
    }
    return runs;
}

// Indices of edges that start at a corner: a sharp turn between edges, or a marked vertex.
std::vector<int> cornerEdges(const Contour& c, double cosThreshold,
                             const std::vector<int>& marked = {}) {
    std::vector<int> corners;
    int n = static_cast<int>(c.edges.size());
    for (int i = 0; i < n; ++i) {
        const Edge& prev = c.edges[(i + n - 1) % n];
        bool isMarked = std::find(marked.begin(), marked.end(), i) != marked.end();
        if (isMarked || isCorner(directionAt(prev, 1), directionAt(c.edges[i], 0), cosThreshold))
            corners.push_back(i);
    }
    return corners;
}

// Splits edges in halves until the contour has at least three.
void splitIntoThree(Contour& c) {
    while (c.edges.size() < 3) {
        std::vector<Edge> split;
        for (const Edge& e : c.edges) {
            Edge a, b;
            splitEdge(e, 0.5, a, b);
            split.push_back(a);
            split.push_back(b);
        }
        c.edges = split;
    }
}

// Span boundaries of one contour: its corners, or three thirds around a single corner.
std::vector<int> spanStarts(Contour& c, double cosThreshold, const std::vector<int>& marked) {
    std::vector<int> corners = cornerEdges(c, cosThreshold, marked);
    if (corners.size() != 1) return corners;
    Vec2 cornerPoint = c.edges[corners.front()].start();
    splitIntoThree(c);
    int corner = 0;
    for (int i = 0; i < static_cast<int>(c.edges.size()); ++i)
        if (c.edges[i].start() == cornerPoint) corner = i;
    int n = static_cast<int>(c.edges.size());
    return {corner, (corner + n / 3) % n, (corner + 2 * n / 3) % n};
}

std::vector<Span> buildSpans(Shape& shape, double cosThreshold, double tight,
                             std::vector<std::pair<int, int>>& blackEdges) {
    std::vector<Span> spans;
    for (int ci = 0; ci < static_cast<int>(shape.contours.size()); ++ci) {
        Contour& c = shape.contours[ci];
        if (c.edges.empty()) continue;
        std::vector<int> marked;
        for (auto [first, end] : tightTurns(c, cosThreshold, tight)) {
            marked.push_back(first);
            for (int k = first; k < end; ++k)
                blackEdges.push_back({ci, k});
        }
        std::vector<int> starts = spanStarts(c, cosThreshold, marked);
        std::sort(starts.begin(), starts.end());
        int n = static_cast<int>(c.edges.size());
        int base = static_cast<int>(spans.size());
        if (starts.empty()) {
            spans.push_back({ci, 0, n, 0, {}});
            continue;
        }
        int k = static_cast<int>(starts.size());
        for (int s = 0; s < k; ++s) {
            int count = (starts[(s + 1) % k] - starts[s] + n) % n;
            spans.push_back({ci, starts[s], count == 0 ? n : count, 0, {}});
        }
        if (k < 2) continue;
        for (int s = 0; s < k; ++s) {
            spans[base + s].neighbours.push_back(base + (s + 1) % k);
            spans[base + (s + 1) % k].neighbours.push_back(base + s);
        }
    }
    return spans;
}

const Edge& spanEdge(const Shape& shape, const Span& s, int k) {
    const Contour& c = shape.contours[s.contour];
    return c.edges[(s.first + k) % c.edges.size()];
}

// Smallest distance between two spans, measured from points along each to the other.
double spanDistance(const Shape& shape, const Span& a, const Span& b) {
    constexpr int kSamples = 8;
    double best = 1e300;
    for (int pass = 0; pass < 2; ++pass) {
        const Span& from = pass == 0 ? a : b;
        const Span& to = pass == 0 ? b : a;
        for (int i = 0; i < from.count; ++i)
            for (int k = 0; k <= kSamples; ++k) {
                Vec2 p = pointAt(spanEdge(shape, from, i), static_cast<double>(k) / kSamples);
                for (int j = 0; j < to.count; ++j)
                    best =
                        std::min(best, std::fabs(edgeDistance(spanEdge(shape, to, j), p).distance));
            }
    }
    return best;
}

// Nearness weights between spans that do not meet at a corner (0 when farther than reach).
std::vector<std::vector<double>> nearnessWeights(const Shape& shape, const std::vector<Span>& spans,
                                                 double reach) {
    size_t n = spans.size();
    std::vector<std::vector<double>> w(n, std::vector<double>(n, 0));
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b) {
            const auto& nb = spans[a].neighbours;
            if (std::find(nb.begin(), nb.end(), static_cast<int>(b)) != nb.end()) continue;
            double d = spanDistance(shape, spans[a], spans[b]);
            if (d >= reach) continue;
            double closeness = (reach - d) / reach;
            w[a][b] = w[b][a] = closeness * closeness;
        }
    return w;
}

// Colour of span s with the least nearness to equally coloured spans, never a neighbour's.
int bestColor(const std::vector<Span>& spans, const std::vector<std::vector<double>>& w, size_t s,
              const std::vector<bool>& assigned) {
    int best = spans[s].color;
    double bestCost = 1e300;
    for (int c = 0; c < 3; ++c) {
        bool clash = false;
        for (int nb : spans[s].neighbours)
            clash |= assigned[nb] && spans[nb].color == c;
        if (clash) continue;
        double cost = 0;
        for (size_t o = 0; o < spans.size(); ++o)
            if (o != s && assigned[o] && spans[o].color == c) cost += w[s][o];
        if (cost < bestCost - 1e-12) {
            bestCost = cost;
            best = c;
        }
    }
    return best;
}

void assignColors(std::vector<Span>& spans, const std::vector<std::vector<double>>& w) {
    std::vector<bool> assigned(spans.size(), false);
    for (size_t s = 0; s < spans.size(); ++s) {
        spans[s].color = bestColor(spans, w, s, assigned);
        assigned[s] = true;
    }
    // Revisit each span with all others known until nothing improves.
    for (int pass = 0; pass < 8; ++pass) {
        bool changed = false;
        for (size_t s = 0; s < spans.size(); ++s) {
            int c = bestColor(spans, w, s, assigned);
            changed |= c != spans[s].color;
            spans[s].color = c;
        }
        if (!changed) break;
    }
}

} // namespace

void colorEdges(Shape& shape, double cornerAngle, double reach, double tight) {
    std::vector<std::pair<int, int>> blackEdges;
    std::vector<Span> spans = buildSpans(shape, std::cos(cornerAngle), tight, blackEdges);
    assignColors(spans, nearnessWeights(shape, spans, reach));
    for (const Span& s : spans) {
        Contour& c = shape.contours[s.contour];
        for (int k = 0; k < s.count; ++k)
            c.edges[(s.first + k) % c.edges.size()].color = kColors[s.color];
    }
    for (auto [contour, edge] : blackEdges)
        shape.contours[contour].edges[edge].color = EdgeColor::Black;
}
