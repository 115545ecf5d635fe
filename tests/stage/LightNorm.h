#pragma once
// Normalising the light of a window before a net sees it: the candidates measured on stage
// light (a coloured wash, a dim stage, one spot) and daylight, on the CPU. The statistics come
// from a 32 × 32 grid of the window's texels (GL orientation: row 0 at the bottom), only those
// inside the picture; the shipped choice matches the GLSL `light` chunk. No GL.
#include "nn/ReferenceNet.h"

#include <array>
#include <vector>

namespace stage {

enum class LightMethod {
    None,           ///< the window as it is
    LumaStretch,    ///< one level stretch of luma (2nd–98th percentile) for all channels, gamma
    GreyWorld,      ///< grey-world white balance (gain limited), then LumaStretch
    ChannelStretch, ///< every channel stretched on its own (2nd–98th percentile), gamma
    Exposure,       ///< one gain for all channels bringing a dim window's mean luma up
    GreyExposure,   ///< grey-world white balance (gain limited), then Exposure
    GatedGreyWorld  ///< GreyWorld in full on a dim window, fading out as its mean luma rises
};

const char* methodName(LightMethod m);

/// Side of the statistics grid, and the histogram's bins over 0..1.
constexpr int kLightGrid = 32, kLightBins = 32;

/// What a method does to a window: c' = pow(clamp((c · gain − lo) / (hi − lo), 0, 1), gamma).
struct LightParams {
    std::array<double, 3> gain{1, 1, 1}, lo{0, 0, 0}, hi{1, 1, 1};
    double gamma = 1;
};

/// One sample of the grid: colour in 0..1 and whether it lies inside the picture.
struct LightSample {
    double r = 0, g = 0, b = 0;
    bool inside = true;
};

/// The grid's samples of a net input (row 0 at the top, as the reference holds it);
/// `inside(x, y)` tells whether texel (x, y) lies inside the picture.
template <class Inside>
std::vector<LightSample> gridSamples(const refnet::Tensor& t, Inside inside) {
    std::vector<LightSample> out;
    for (int j = 0; j < kLightGrid; ++j)
        for (int i = 0; i < kLightGrid; ++i) {
            const int x = (2 * i + 1) * t.shape.w / (2 * kLightGrid);
            const int yUp = (2 * j + 1) * t.shape.h / (2 * kLightGrid);
            const int y = t.shape.h - 1 - yUp;
            out.push_back({t.at(y, x, 0), t.at(y, x, 1), t.at(y, x, 2), inside(x, y)});
        }
    return out;
}

/// The method's parameters from the samples (identity when none lies inside).
LightParams lightParams(LightMethod m, const std::vector<LightSample>& samples);

/// The window with the parameters applied, every texel.
void applyLight(refnet::Tensor& t, const LightParams& p);

} // namespace stage
