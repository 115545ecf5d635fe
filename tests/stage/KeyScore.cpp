/*
 * Turns outline polygons and a matte into byte masks of one frame size and scores the keyed mask
 * against the people. rasterise fills each row between sorted pairs of edge crossings taken at
 * pixel-centre height. keyedPixels thresholds the matte. scoreKey counts the keyed share of each
 * person mask, then compares the union of all person masks with the keyed mask for IoU and for
 * keyed pixels outside every outline.
 */
#include "stage/KeyScore.h"

#include <algorithm>
#include <cmath>

namespace stage {

Mask rasterise(const Polygon& outline, int w, int h) {
    Mask m{w, h, std::vector<uint8_t>(size_t(w) * size_t(h), 0)};
    std::vector<double> crossings;
    for (int y = 0; y < h; ++y) {
        const double cy = y + 0.5;
        crossings.clear();
        for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
            const Point& a = outline[i];
            const Point& b = outline[j];
            // Half-open in y so a vertex on the scan line is counted once.
            if ((a.y <= cy) != (b.y <= cy))
                crossings.push_back(a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y));
        }
        std::sort(crossings.begin(), crossings.end());
        // Sorted crossings pair up as entry and exit, and an odd leftover is dropped. For example,
        // crossings 2.3 and 5.5 give x0 = ceil(1.8) = 2 and x1 = ceil(5.0) = 5. That fills pixels
        // 2 to 4, whose centres 2.5 to 4.5 lie in [2.3, 5.5).
        for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
            // Pixel centres x + 0.5 in [left, right).
            const int x0 = std::max(0, int(std::ceil(crossings[k] - 0.5)));
            const int x1 = std::min(w, int(std::ceil(crossings[k + 1] - 0.5)));
            for (int x = x0; x < x1; ++x)
                m.v[size_t(y) * size_t(w) + size_t(x)] = 1;
        }
    }
    return m;
}

Mask keyedPixels(const std::vector<float>& matte, int w, int h, double threshold) {
    Mask m{w, h, std::vector<uint8_t>(size_t(w) * size_t(h), 0)};
    for (size_t i = 0; i < m.v.size(); ++i)
        m.v[i] = matte[i] >= threshold;
    return m;
}

KeyScore scoreKey(const Mask& keyed, const std::vector<Mask>& people) {
    KeyScore s;
    const size_t n = keyed.v.size();
    std::vector<uint8_t> anyone(n, 0);
    for (const Mask& p : people) {
        size_t inside = 0, hit = 0;
        for (size_t i = 0; i < n; ++i) {
            inside += p.v[i];
            hit += p.v[i] & keyed.v[i];
            anyone[i] |= p.v[i];
        }
        // A person whose mask is empty scores 0 and is not found; it is not a division by zero.
        const double share = inside ? double(hit) / double(inside) : 0.0;
        s.covered.push_back(share);
        s.found += share >= kFoundShare;
    }
    size_t both = 0, either = 0, outside = 0;
    for (size_t i = 0; i < n; ++i) {
        both += anyone[i] & keyed.v[i];
        either += anyone[i] | keyed.v[i];
        outside += keyed.v[i] & !anyone[i];
    }
    s.iou = either ? double(both) / double(either) : 0.0;
    s.outside = n ? double(outside) / double(n) : 0.0;
    return s;
}

} // namespace stage
