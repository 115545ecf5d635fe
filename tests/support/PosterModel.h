#pragma once
// The effect's colour and key formulas written out on the CPU, so pixel tests can
// compute what a pixel must be instead of remembering what it once was.
#include "effect/Keys.h"
#include "support/EffectHarness.h"

#include <algorithm>
#include <cmath>

namespace testsupport {

struct Vec3 {
    float r, g, b;
};

inline float clamp01(float v) {
    return std::min(std::max(v, 0.0f), 1.0f);
}

inline float smoothstepf(float e0, float e1, float x) {
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

inline float luma(const Vec3& c) {
    return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}

inline Vec3 mixv(const Vec3& a, const Vec3& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

/// An RGBA8 pixel as the shader samples it: components / 255.
inline Rgbaf unorm(const Rgba8& c) {
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
}

/// Straight colour of a premultiplied sample; zero where alpha is (almost) zero.
inline Vec3 unpremulRgb(const Rgbaf& pm) {
    if (pm[3] <= 1e-5f) return {0, 0, 0};
    return {pm[0] / pm[3], pm[1] / pm[3], pm[2] / pm[3]};
}

/// Subject matte of a premultiplied sample for a "Subject Key" index; a number outside the
/// table keys as the input alpha, as the shaders do. A key with its own matte texture has
/// no model here: NaN, which no comparison accepts.
inline float matteOf(const Rgbaf& pm, int key, float thr, float soft) {
    const Vec3 c = unpremulRgb(pm);
    const float a = pm[3] > 1e-5f ? pm[3] : 0.0f;
    switch (blazonet::SubjectKey(key >= 0 && key < blazonet::kKeyCount ? key : 0)) {
    case blazonet::kInputAlphaKey:
        return a;
    case blazonet::kBrightKey:
        return smoothstepf(thr - soft, thr + soft + 1e-4f, luma(c)) * a;
    case blazonet::kDarkKey:
        return (1.0f - smoothstepf(thr - soft, thr + soft + 1e-4f, luma(c))) * a;
    case blazonet::kGreenScreenKey:
        return (1.0f - smoothstepf(thr, thr + soft + 1e-4f, c.g - std::max(c.r, c.b))) * a;
    case blazonet::kBlueScreenKey:
        return (1.0f - smoothstepf(thr, thr + soft + 1e-4f, c.b - std::max(c.r, c.g))) * a;
    case blazonet::kWholePicture:
        return 1.0f;
    case blazonet::kPersonKey:
    case blazonet::kSubjectKeyCount:
        break;
    }
    return std::nanf("");
}

inline Vec3 despill(Vec3 c, int key) {
    if (key == blazonet::kGreenScreenKey) c.g = std::min(c.g, std::max(c.r, c.b));
    if (key == blazonet::kBlueScreenKey) c.b = std::min(c.b, std::max(c.r, c.g));
    return c;
}

/// Premultiplied `top` over premultiplied `under`.
inline Rgbaf over(const Rgbaf& top, const Rgbaf& under) {
    Rgbaf out{};
    for (size_t i = 0; i < 4; ++i)
        out[i] = top[i] + under[i] * (1.0f - top[3]);
    return out;
}

/// Linear filtering (clamp to edge) of the 1D indicator of texels [first, end) in a row of
/// `size` texels, sampled at texture coordinate p.
inline float spanCoverage(float p, int size, int first, int end) {
    const float t = p * float(size) - 0.5f;
    const float base = std::floor(t);
    const float f = t - base;
    auto inside = [&](int i) {
        i = std::min(std::max(i, 0), size - 1);
        return i >= first && i < end ? 1.0f : 0.0f;
    };
    return inside(int(base)) * (1.0f - f) + inside(int(base) + 1) * f;
}

/// Pixel rectangle [x0, x1) x [y0, y1), bottom row 0.
struct PixelRect {
    int x0, y0, x1, y1;
};

/// Filtered input-alpha matte of an opaque rectangle in a width x height picture at
/// texture coordinate (x, y); zero outside the picture.
inline float rectMatte(float x, float y, int width, int height, const PixelRect& r) {
    if (x < 0.0f || x > 1.0f || y < 0.0f || y > 1.0f) return 0.0f;
    return spanCoverage(x, width, r.x0, r.x1) * spanCoverage(y, height, r.y0, r.y1);
}

} // namespace testsupport
