#pragma once
// A rectangle on the frame and the little geometry the stage key does with it. No GL.
#include <algorithm>

namespace blazonet::person {

/// A rectangle on the frame in normalised coordinates over the used part of the input:
/// x from 0 (left) to 1 (right), y from 0 (bottom) to 1 (top), as the matte is laid out.
/// A window may reach outside 0..1; the net sees black there.
struct FrameBox {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

inline float height(const FrameBox& b) {
    return b.y1 - b.y0;
}

inline float area(const FrameBox& b) {
    return std::max(0.0f, b.x1 - b.x0) * std::max(0.0f, height(b));
}

inline float intersection(const FrameBox& a, const FrameBox& b) {
    return area(
        {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)});
}

inline float iou(const FrameBox& a, const FrameBox& b) {
    const float common = intersection(a, b);
    const float both = area(a) + area(b) - common;
    return both > 0 ? common / both : 0.0f;
}

/// `t` of the way from `from` to `to`, corner by corner.
inline FrameBox mix(const FrameBox& from, const FrameBox& to, float t) {
    return {from.x0 + (to.x0 - from.x0) * t, from.y0 + (to.y0 - from.y0) * t,
            from.x1 + (to.x1 - from.x1) * t, from.y1 + (to.y1 - from.y1) * t};
}

/// `box` (normalised over `window`) on the frame.
inline FrameBox onFrame(const FrameBox& box, const FrameBox& window) {
    const float w = window.x1 - window.x0, h = window.y1 - window.y0;
    return {window.x0 + box.x0 * w, window.y0 + box.y0 * h, window.x0 + box.x1 * w,
            window.y0 + box.y1 * h};
}

inline FrameBox clippedToFrame(const FrameBox& b) {
    return {std::clamp(b.x0, 0.0f, 1.0f), std::clamp(b.y0, 0.0f, 1.0f),
            std::clamp(b.x1, 0.0f, 1.0f), std::clamp(b.y1, 0.0f, 1.0f)};
}

} // namespace blazonet::person
