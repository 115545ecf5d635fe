#pragma once
// Between the reference's pixel windows (y down, tests/stage) and the plug-in's frame boxes
// (normalised, y up, effect/person/StageBoxes.h).
#include "effect/person/StageTracker.h"
#include "stage/PersonCrops.h"

#include <gtest/gtest.h>

#include <string>

namespace stage {

inline blazonet::person::FrameBox boxFromPixels(double x0, double y0, double x1, double y1, int w,
                                                int h) {
    return {float(x0 / w), float(1 - y1 / h), float(x1 / w), float(1 - y0 / h)};
}

inline Window pixelsOf(const blazonet::person::FrameBox& b, int w, int h) {
    return {double(b.x0) * w, (1 - double(b.y1)) * h, double(b.x1 - b.x0) * w,
            double(b.y1 - b.y0) * h};
}

/// Each edge of `got` within `tolerance` of `want`'s.
inline void expectBox(const blazonet::person::FrameBox& want, const blazonet::person::FrameBox& got,
                      const std::string& what, float tolerance = 1e-6f) {
    EXPECT_NEAR(got.x0, want.x0, tolerance) << what;
    EXPECT_NEAR(got.y0, want.y0, tolerance) << what;
    EXPECT_NEAR(got.x1, want.x1, tolerance) << what;
    EXPECT_NEAR(got.y1, want.y1, tolerance) << what;
}

} // namespace stage
