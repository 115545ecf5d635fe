/*
 * Derives light parameters for a window from its grid samples and applies them to a tensor.
 * lightParams keeps only the samples inside the picture and may derive grey-world gains. It then
 * either sets one exposure ceiling, or finds stretch ends from histogram percentiles plus a gamma
 * that pulls the stretched mean toward kMeanTarget. GatedGreyWorld blends the GreyWorld result
 * toward identity by the window's mean luma, and applyLight maps every colour channel with the
 * result.
 */
#include "stage/LightNorm.h"

#include <algorithm>
#include <cmath>

namespace stage {
namespace {

constexpr double kLowShare = 0.02, kHighShare = 0.98;
constexpr double kMinRange = 1.0 / 8; // at most eight times the light
constexpr double kMaxWhiteGain = 2.0; // grey world's limit per channel, either way
constexpr double kMeanTarget = 0.45;  // luma mean the gamma aims at
constexpr double kGammaMin = 0.4, kGammaMax = 1.0;
constexpr double kDimFull = 0.12, kDimNone = 0.24; // window mean luma: normalised fully, not at all

double luma(double r, double g, double b) {
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/// The value below which `share` of the values lie, from a histogram of kLightBins bins over
/// 0..1, linear inside the bin (what the GLSL chunk computes).
double histogramLevel(const std::vector<double>& values, double share) {
    std::array<double, kLightBins> count{};
    for (double v : values)
        count[std::min(kLightBins - 1, int(std::clamp(v, 0.0, 1.0) * kLightBins))] += 1;
    const double want = share * double(values.size());
    double below = 0;
    for (int b = 0; b < kLightBins; ++b) {
        if (below + count[b] >= want && count[b] > 0)
            return (b + (want - below) / count[b]) / kLightBins;
        below += count[b];
    }
    return 1.0;
}

/// The stretch's ends with at least kMinRange between them.
void stretchEnds(const std::vector<double>& v, double& lo, double& hi) {
    lo = histogramLevel(v, kLowShare);
    hi = histogramLevel(v, kHighShare);
    // A narrow spread is widened to kMinRange, keeping lo unless lo + 1/8 would pass 1, in which
    // case both ends slide down. Either way applyLight's divisor stays at least 1/8.
    if (hi - lo < kMinRange) {
        hi = std::min(1.0, lo + kMinRange);
        lo = hi - kMinRange;
    }
}

double gammaFor(double mean) {
    if (mean <= 1e-4) return kGammaMin;
    // Solves mean^gamma = kMeanTarget. A stretched mean of 0.2 gives log 0.45 / log 0.2 ≈ 0.496,
    // which brightens. Means above 0.45 would need gamma above 1 and are clamped to 1, and the
    // 0.999 cap keeps the log away from zero.
    return std::clamp(std::log(kMeanTarget) / std::log(std::min(mean, 0.999)), kGammaMin,
                      kGammaMax);
}

/// `full` in full on a window whose mean luma is at most kDimFull, fading to no change at
/// kDimNone: daylight windows are left as they are.
LightParams gated(const LightParams& full, const std::vector<LightSample>& samples) {
    double mean = 0;
    int n = 0;
    for (const LightSample& s : samples)
        if (s.inside) mean += luma(s.r, s.g, s.b), ++n;
    if (n == 0) return full;
    // Smoothstep weight k is 1 at a mean luma of 0.12 or less, 0 at 0.24 or more, and 0.5 at 0.18.
    // Each parameter moves from identity toward `full` by k.
    const double t = std::clamp((mean / n - kDimFull) / (kDimNone - kDimFull), 0.0, 1.0);
    const double k = 1 - t * t * (3 - 2 * t);
    LightParams p;
    for (int c = 0; c < 3; ++c) {
        p.gain[c] = 1 + k * (full.gain[c] - 1);
        p.lo[c] = k * full.lo[c];
        p.hi[c] = 1 + k * (full.hi[c] - 1);
    }
    p.gamma = 1 + k * (full.gamma - 1);
    return p;
}

} // namespace

const char* methodName(LightMethod m) {
    switch (m) {
    case LightMethod::None:
        return "none";
    case LightMethod::LumaStretch:
        return "luma stretch + gamma";
    case LightMethod::GreyWorld:
        return "grey world + luma stretch + gamma";
    case LightMethod::ChannelStretch:
        return "per-channel stretch + gamma";
    case LightMethod::Exposure:
        return "exposure";
    case LightMethod::GreyExposure:
        return "grey world + exposure";
    case LightMethod::GatedGreyWorld:
        return "grey world + luma stretch + gamma, dim windows only";
    }
    return "?";
}

LightParams lightParams(LightMethod m, const std::vector<LightSample>& samples) {
    if (m == LightMethod::GatedGreyWorld)
        return gated(lightParams(LightMethod::GreyWorld, samples), samples);
    LightParams p;
    std::vector<LightSample> in;
    for (const LightSample& s : samples)
        if (s.inside) in.push_back(s);
    if (m == LightMethod::None || in.empty()) return p;
    if (m == LightMethod::GreyWorld || m == LightMethod::GreyExposure) {
        double mr = 0, mg = 0, mb = 0;
        for (const LightSample& s : in)
            mr += s.r, mg += s.g, mb += s.b;
        // The luma of the channel sums is the grey target. Each gain brings its channel's sum to
        // that target, limited to [0.5, 2], and a channel with no light gets the full gain of 2.
        const double grey = luma(mr, mg, mb);
        const double ch[3] = {mr, mg, mb};
        for (int c = 0; c < 3; ++c)
            p.gain[c] = ch[c] > 1e-9 ? std::clamp(grey / ch[c], 1 / kMaxWhiteGain, kMaxWhiteGain)
                                     : kMaxWhiteGain;
    }
    double mean = 0;
    if (m == LightMethod::Exposure || m == LightMethod::GreyExposure) {
        for (const LightSample& s : in)
            mean += luma(s.r * p.gain[0], s.g * p.gain[1], s.b * p.gain[2]);
        mean /= double(in.size());
        // Exposure puts its gain into hi, and gamma stays 1 because this returns early. A mean of
        // 0.18 gives hi = 0.4, so applyLight multiplies by 2.5. Windows brighter than 0.45 get hi
        // = 1 and are left unchanged.
        const double hi = std::clamp(mean / kMeanTarget, kMinRange, 1.0);
        p.hi = {hi, hi, hi};
        return p;
    }
    if (m == LightMethod::ChannelStretch) {
        std::vector<double> v[3];
        for (const LightSample& s : in)
            v[0].push_back(s.r), v[1].push_back(s.g), v[2].push_back(s.b);
        for (int c = 0; c < 3; ++c)
            stretchEnds(v[c], p.lo[c], p.hi[c]);
        for (const LightSample& s : in) {
            const double x[3] = {s.r, s.g, s.b};
            double y[3];
            for (int c = 0; c < 3; ++c)
                y[c] = std::clamp((x[c] - p.lo[c]) / (p.hi[c] - p.lo[c]), 0.0, 1.0);
            mean += luma(y[0], y[1], y[2]);
        }
    } else {
        std::vector<double> l;
        for (const LightSample& s : in)
            l.push_back(luma(s.r * p.gain[0], s.g * p.gain[1], s.b * p.gain[2]));
        double lo = 0, hi = 1;
        stretchEnds(l, lo, hi);
        p.lo = {lo, lo, lo};
        p.hi = {hi, hi, hi};
        for (double v : l)
            mean += std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
    }
    p.gamma = gammaFor(mean / double(in.size()));
    return p;
}

void applyLight(refnet::Tensor& t, const LightParams& p) {
    for (size_t i = 0; i < t.v.size(); ++i) {
        const int c = int(i % size_t(t.shape.c));
        // Channels are interleaved, so i modulo the channel count gives the channel, and any
        // channel past the third passes through unchanged.
        if (c > 2) continue;
        const double s = std::clamp((t.v[i] * p.gain[c] - p.lo[c]) / (p.hi[c] - p.lo[c]), 0.0, 1.0);
        t.v[i] = std::pow(s, p.gamma);
    }
}

} // namespace stage
