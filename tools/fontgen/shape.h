#pragma once
// Glyph outlines as closed contours of line, quadratic and cubic Bezier edges, in em.
#include "vector2.h"

#include <cstdint>
#include <vector>

/// Channels an edge contributes to: bit 0 red, bit 1 green, bit 2 blue.
enum class EdgeColor : uint8_t {
    Black = 0,
    Red = 1,
    Green = 2,
    Yellow = 3,
    Blue = 4,
    Magenta = 5,
    Cyan = 6,
    White = 7
};

/// True when `color` includes channel `channel` (0 red, 1 green, 2 blue).
inline bool hasChannel(EdgeColor color, int channel) {
    return (static_cast<int>(color) >> channel) & 1;
}

/// One Bezier edge: `degree` 1 (line), 2 (quadratic) or 3 (cubic) with degree + 1 points.
struct Edge {
    int degree = 1;
    Vec2 p[4];
    EdgeColor color = EdgeColor::White;

    Vec2 start() const { return p[0]; }
    Vec2 end() const { return p[degree]; }
};

/// A closed loop of edges; each edge ends where the next one starts.
struct Contour {
    std::vector<Edge> edges;
};

/// All contours of a glyph; the filled area is where the winding number is non-zero.
struct Shape {
    std::vector<Contour> contours;
};

/// Axis-aligned bounds; empty while left > right.
struct Bounds {
    double left = 1e300, bottom = 1e300, right = -1e300, top = -1e300;
    bool empty() const { return left > right; }
    void include(Vec2 p);
};

/// Point of `edge` at parameter t in [0, 1].
Vec2 pointAt(const Edge& edge, double t);
/// First derivative of `edge` at t.
Vec2 derivativeAt(const Edge& edge, double t);
/// Second derivative of `edge` at t.
Vec2 secondDerivativeAt(const Edge& edge, double t);
/// Tangent direction at t that stays meaningful where the derivative vanishes (degenerate
/// control points at an end).
Vec2 directionAt(const Edge& edge, double t);
/// Splits `edge` at t into the part before and the part after; both keep its colour.
void splitEdge(const Edge& edge, double t, Edge& before, Edge& after);
/// The same edge traversed the other way.
Edge reversed(const Edge& edge);
/// Exact bounds of the edge (curve extrema included).
void includeEdgeBounds(const Edge& edge, Bounds& bounds);
/// Bounds of the control polygon, which contain the edge.
Bounds controlBounds(const Edge& edge);
/// Exact bounds of every edge of the shape.
Bounds shapeBounds(const Shape& shape);
/// True when all control points of `edge` coincide.
bool isDegenerate(const Edge& edge);

/// Adds to `crossings` the x of every point where `edge` crosses the horizontal line at y,
/// with +1 for upward and -1 for downward crossings (the row is nudged by 1e-9 em so it
/// never passes through a vertex).
void addRowCrossings(const Edge& edge, double y, std::vector<std::pair<double, int>>& crossings);
/// Winding number of the shape around point p (non-zero means inside).
int windingNumber(const Shape& shape, Vec2 p);
