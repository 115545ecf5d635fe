#include "edge_coloring.h"

#include <cmath>

namespace {

constexpr EdgeColor kCycle[3] = {EdgeColor::Cyan, EdgeColor::Magenta, EdgeColor::Yellow};

bool isCorner(Vec2 incoming, Vec2 outgoing, double cosThreshold) {
    return dot(normalize(incoming), normalize(outgoing)) < cosThreshold;
}

// Indices of edges that start at a corner.
std::vector<int> cornerEdges(const Contour& c, double cosThreshold) {
    std::vector<int> corners;
    int n = static_cast<int>(c.edges.size());
    for (int i = 0; i < n; ++i) {
        const Edge& prev = c.edges[(i + n - 1) % n];
        if (isCorner(directionAt(prev, 1), directionAt(c.edges[i], 0), cosThreshold))
            corners.push_back(i);
    }
    return corners;
}

// Splits edges until the contour has at least three, keeping the order.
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

// One corner: the edges after it shade from one colour through white to another, so the
// two sides of the corner share exactly one channel.
void colorTeardrop(Contour& c, double cosThreshold) {
    splitIntoThree(c);
    int corner = cornerEdges(c, cosThreshold).front();
    int n = static_cast<int>(c.edges.size());
    for (int k = 0; k < n; ++k) {
        int third = 3 * k / n; // 0, 1, 2 along the contour from the corner
        EdgeColor color = third == 0   ? EdgeColor::Magenta
                          : third == 1 ? EdgeColor::White
                                       : EdgeColor::Yellow;
        c.edges[(corner + k) % n].color = color;
    }
}

void colorBetweenCorners(Contour& c, const std::vector<int>& corners) {
    int n = static_cast<int>(c.edges.size());
    int spans = static_cast<int>(corners.size());
    for (int s = 0; s < spans; ++s) {
        EdgeColor color = kCycle[s % 3];
        // The last span also meets the first one; both must differ.
        if (s == spans - 1 && s > 0 && s % 3 == 0) color = kCycle[1];
        int begin = corners[s];
        int end = corners[(s + 1) % spans];
        int count = (end - begin + n) % n;
        if (count == 0) count = n;
        for (int k = 0; k < count; ++k)
            c.edges[(begin + k) % n].color = color;
    }
}

} // namespace

void colorEdges(Shape& shape, double cornerAngle) {
    double cosThreshold = std::cos(cornerAngle);
    for (Contour& c : shape.contours) {
        if (c.edges.empty()) continue;
        std::vector<int> corners = cornerEdges(c, cosThreshold);
        if (corners.empty()) {
            for (Edge& e : c.edges)
                e.color = EdgeColor::White;
        } else if (corners.size() == 1) {
            colorTeardrop(c, cosThreshold);
        } else {
            colorBetweenCorners(c, corners);
        }
    }
}
