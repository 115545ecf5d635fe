/*
 * Size and timing arithmetic for the matte, with no GL. It picks the net shape from the aspect
 * ratio, shrinks the guide grid and the matte to their caps without changing aspect or ever
 * enlarging, and turns a frame's delta time into a blend share.
 */
#include "effect/person/MatteSizing.h"

#include <algorithm>
#include <cmath>

namespace blazonet::person {

NetShape netShapeFor(int outputWidth, int outputHeight) {
    // width / height < 4 / 3, without the division.
    const int64_t w = outputWidth, h = outputHeight;
    // 64-bit products cannot overflow. A 1440×1080 frame gives 4320 against 4320, which is not
    // less, so exactly 4:3 takes Landscape.
    return w * 3 < h * 4 ? NetShape::Square : NetShape::Landscape;
}

namespace {

// The size with the same aspect that fits maxWidth × maxHeight, never larger, at least 1×1.
PixelSize fitWithin(int outputWidth, int outputHeight, int maxWidth, int maxHeight) {
    // Zero or negative sides count as 1.
    const int width = std::max(outputWidth, 1);
    const int height = std::max(outputHeight, 1);
    const double scale =
        std::min({1.0, double(maxHeight) / double(height), double(maxWidth) / double(width)});
    if (scale >= 1.0) return {width, height};
    // Rounding can reach 0 on an extreme aspect, hence the floor of 1.
    return {std::max(1, int(std::lround(double(width) * scale))),
            std::max(1, int(std::lround(double(height) * scale)))};
}

} // namespace

PixelSize guideSizeFor(int outputWidth, int outputHeight) {
    return fitWithin(outputWidth, outputHeight, kGuideMaxWidth, kGuideLines);
}

PixelSize matteSizeFor(int outputWidth, int outputHeight) {
    return fitWithin(outputWidth, outputHeight, kMatteMaxSide, kMatteMaxSide);
}

float steadyShare(float deltaTime, float timeConstant) {
    // A zero, negative or NaN time constant makes the share 1, so the new answer is taken whole.
    if (!(timeConstant > 0.0f)) return 1.0f;
    const float dt = deltaTime > 0.0f ? deltaTime : 1.0f / 60.0f;
    return 1.0f - std::exp(-dt / timeConstant);
}

} // namespace blazonet::person
