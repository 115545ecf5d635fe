#pragma once
// The sizes and time constants of the person matte: which net a frame shape takes,
// how large the guide grid is, and how fast the matte follows a new answer. No GL.
#include <cstdint>

namespace blazonet::person {

/// Width × height in pixels.
struct PixelSize {
    int width = 0;
    int height = 0;
};
inline bool operator==(const PixelSize& a, const PixelSize& b) {
    return a.width == b.width && a.height == b.height;
}
inline bool operator!=(const PixelSize& a, const PixelSize& b) {
    return !(a == b);
}

/// The two person nets: 256×144 (W×H) for landscape frames, 256×256 for the rest.
enum class NetShape { Landscape, Square };

/// Frames narrower than 4:3 take the square net; 4:3 and wider the landscape one.
NetShape netShapeFor(int outputWidth, int outputHeight);

/// Lines of the guide grid the edge-aware upsample works on (the output's, when fewer).
constexpr int kGuideLines = 270;

/// Widest guide grid, for frames far wider than 16:9.
constexpr int kGuideMaxWidth = 960;

/// The guide grid: the output's aspect within kGuideMaxWidth × kGuideLines, never larger
/// than the output, at least 1×1.
PixelSize guideSizeFor(int outputWidth, int outputHeight);

/// Longest side of the matte itself. Up to 4K it is made at the output's size; beyond,
/// at this size and sampled smoothly up (a 16384-pixel output would otherwise hold a
/// gigabyte of matte and refine a quarter of a billion pixels a frame).
constexpr int kMatteMaxSide = 4096;

/// The matte's size: the output's, or its aspect within kMatteMaxSide², at least 1×1.
PixelSize matteSizeFor(int outputWidth, int outputHeight);

/// Box radius of the guided filter in guide texels.
constexpr int kGuideRadius = 2;
/// Regularisation of the guided filter: colour variance below this counts as flat.
constexpr float kGuideEpsilon = 2.5e-3f;

/// Seconds the matte takes to follow a small change to 1 − 1/e of the way.
constexpr float kSteadyTimeConstant = 0.2f;

/// Share of a new answer a frame takes where frames agree: 1 − e^(−dt/τ), the same
/// settling per second at any frame rate. A delta that is not positive counts as a
/// 60 fps frame; a huge one takes nearly all.
float steadyShare(float deltaTime, float timeConstant = kSteadyTimeConstant);

} // namespace blazonet::person
