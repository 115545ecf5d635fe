/*
 * Samples a coloured shape into a DistanceField row by row: rowWinding signs each pixel from the
 * filled outline, nearestEdges finds per colour channel and overall the nearest edge of the
 * coloured shape, and generateDistanceField stores pseudo-distances in the colour channels and the
 * clamped true distance in alpha, in pixels. PreparedEdge pointers refer into the two shapes'
 * contours.
 */
#include "distance_field.h"

#include "edge_distance.h"

#include <algorithm>
#include <cmath>

namespace {

struct PreparedEdge {
    const Edge* edge;
    Bounds bounds;
};

// Winding number at each pixel centre of row j, from the row's crossings.
std::vector<int> rowWinding(const std::vector<PreparedEdge>& edges, const DistanceField& f, int j,
                            double pixelsPerEm) {
    double y = f.center(0, j, pixelsPerEm).y;
    std::vector<std::pair<double, int>> crossings;
    for (const PreparedEdge& e : edges)
        addRowCrossings(*e.edge, y, crossings);
    // Sorting by x lets one left-to-right sweep sum the winding contributions passed so far.
    std::sort(crossings.begin(), crossings.end());
    std::vector<int> winding(f.box.width);
    int total = 0;
    for (auto& c : crossings)
        total += c.second;
    // Walk left to right: winding counts the crossings still to the right of the pixel.
    size_t next = 0;
    int passed = 0;
    for (int i = 0; i < f.box.width; ++i) {
        double x = f.center(i, j, pixelsPerEm).x;
        while (next < crossings.size() && crossings[next].first <= x)
            passed += crossings[next++].second;
        // Example: crossings at x = 1 (+1) and x = 3 (-1) give total 0; the pixel at x = 2 has
        // passed +1, so its winding is -1, nonzero, hence inside.
        winding[i] = total - passed;
    }
    return winding;
}

struct PixelDistances {
    EdgeDistance nearest[4]; // per channel, then overall
    const Edge* edge[4] = {nullptr, nullptr, nullptr, nullptr};
};

PixelDistances nearestEdges(const std::vector<PreparedEdge>& edges, Vec2 p, double limitEm) {
    PixelDistances d;
    for (const PreparedEdge& pe : edges) {
        double reach = 0;
        for (int c = 0; c < 4; ++c)
            reach = std::max(reach, d.edge[c] ? std::fabs(d.nearest[c].distance) : limitEm);
        if (boundsDistance(pe.bounds, p) > reach) continue;
        EdgeDistance ed = edgeDistance(*pe.edge, p);
        for (int c = 0; c < 4; ++c) {
            bool member = c == 3 || hasChannel(pe.edge->color, c);
            if (member && (!d.edge[c] || nearer(ed, d.nearest[c]))) {
                d.nearest[c] = ed;
                d.edge[c] = pe.edge;
            }
        }
    }
    return d;
}

} // namespace

DistanceField generateDistanceField(const Shape& shape, const Shape& filled, const PixelBox& box,
                                    double pixelsPerEm, double limit) {
    DistanceField f;
    f.box = box;
    // Every value starts at -limit, so a shape without edges yields a field outside everywhere at
    // full limit.
    f.values.assign(4 * box.width * box.height, static_cast<float>(-limit));
    std::vector<PreparedEdge> edges;
    for (const Contour& c : shape.contours)
        for (const Edge& e : c.edges)
            edges.push_back({&e, controlBounds(e)});
    if (edges.empty()) return f;
    std::vector<PreparedEdge> fillEdges;
    for (const Contour& c : filled.contours)
        for (const Edge& e : c.edges)
            fillEdges.push_back({&e, controlBounds(e)});
    double limitEm = limit / pixelsPerEm;
    for (int j = 0; j < box.height; ++j) {
        std::vector<int> winding = rowWinding(fillEdges, f, j, pixelsPerEm);
        for (int i = 0; i < box.width; ++i) {
            Vec2 p = f.center(i, j, pixelsPerEm);
            PixelDistances d = nearestEdges(edges, p, limitEm);
            // The sign applies to alpha and to colour channels left without an edge;
            // pseudoDistance carries its own sign.
            double sign = winding[i] != 0 ? 1 : -1;
            double trueDistance = d.edge[3] ? std::fabs(d.nearest[3].distance) : limitEm;
            f.at(i, j, 3) =
                static_cast<float>(sign * std::min(trueDistance, limitEm) * pixelsPerEm);
            for (int c = 0; c < 3; ++c) {
                double pd =
                    d.edge[c] ? pseudoDistance(*d.edge[c], d.nearest[c], p) : sign * trueDistance;
                pd = std::clamp(pd, -limitEm, limitEm);
                f.at(i, j, c) = static_cast<float>(pd * pixelsPerEm);
            }
        }
    }
    return f;
}
