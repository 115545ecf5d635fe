/*
 * GLSL source snippets kept as C strings, which toolkitChunks hands out by name. The msdf chunk
 * calls median3 from the common chunk, so common must appear before msdf in any shader that uses
 * it. The light chunk carries its own luma function and depends on no other chunk.
 */
#include "fx/gl/ShaderChunks.h"

namespace fx {

// unpremul returns zero for alpha at or below 1e-5, so it never divides by a near-zero alpha.
// median3 returns the middle value: (0.2, 0.9, 0.5) gives max(0.2, min(0.9, 0.5)) = 0.5.
const char* const kCommonChunk = R"glsl(
// ---- Wem FX common GLSL ----
float luma(vec3 c) {
    return dot(c, vec3(0.2126, 0.7152, 0.0722));
}

vec4 unpremul(vec4 c) {
    if (c.a > 1e-5) return vec4(c.rgb / c.a, c.a);
    return vec4(0.0);
}

float median3(vec3 v) {
    return max(min(v.r, v.g), min(max(v.r, v.g), v.b));
}

// ---- end common ----
)glsl";

// The host must set uAtlas, uAtlasSize and uPxRange. Example: uPxRange 4, atlas 512, fwidth(uv)
// 1/256 gives unitRange 4/512 and screenTexSize 256, so the range is 0.5 × (2 + 2) = 2 screen
// pixels. The disagreement threshold is then max(1, 2/4) = 1. Coverage is the signed distance plus
// bias plus 0.5, clamped, so a point exactly on the edge with zero bias gets 0.5.
const char* const kMsdfChunk = R"glsl(
// ---- Wem FX msdf GLSL ----
uniform sampler2D uAtlas;
uniform vec2 uAtlasSize;  // atlas size in texels
uniform float uPxRange;   // distance range in atlas pixels

// Screen pixels spanned by the whole stored distance range here, at least 1.
float msdfScreenRange(vec2 uv) {
    vec2 unitRange = vec2(uPxRange) / uAtlasSize;
    vec2 screenTexSize = vec2(1.0) / max(fwidth(uv), vec2(1e-7));
    return max(0.5 * dot(unitRange, screenTexSize), 1.0);
}

// x: multi-channel distance, y: true distance from alpha; screen pixels, inside > 0.
vec2 msdfSample(vec2 uv) {
    vec4 s = texture(uAtlas, uv);
    float spr = msdfScreenRange(uv);
    float sdPx = (median3(s.rgb) - 0.5) * spr;
    float trueSdPx = (s.a - 0.5) * spr;
    return vec2(sdPx, trueSdPx);
}

// Where the two distances disagree by more than a pixel, or more than one atlas texel
// when magnified, the median is an edge-colouring artefact: trust the true distance.
float msdfCoverage(vec2 uv, float bias) {
    vec2 d = msdfSample(uv);
    float spr = msdfScreenRange(uv);
    float sd = d.x;
    if (abs(d.x - d.y) > max(1.0, spr / uPxRange)) sd = d.y;
    return clamp(sd + bias + 0.5, 0.0, 1.0);
}
// ---- end msdf ----
)glsl";

// The stride keeps each axis to at most about kAreaMaxTaps taps. Example: a footprint from 0 to
// 200 gives first 0 and last 199, so stride (199 + 64) / 64 = 4, and pixels 0, 4, … 196 make 50
// taps. Each weight is at least 1e-6, so the divisor is never zero. Texels outside the used area
// add weight but no colour.
const char* const kAreaChunk = R"glsl(
// ---- Wem FX area GLSL ----
const int kAreaMaxTaps = 64; // per axis; larger footprints are strided

// Overlap of pixel [i, i + 1) with [lo, hi).
float areaCover(float i, float lo, float hi) {
    return max(0.0, min(i + 1.0, hi) - max(i, lo));
}

// The mean of src's pixels over the footprint [lo, hi) (pixel units), each weighted by the
// part of it the footprint covers; pixels outside [0, used) count as black. texelFetch keeps
// the texture's own filter and wrap modes out of it.
vec4 areaMean(sampler2D src, vec2 lo, vec2 hi, ivec2 used) {
    ivec2 first = ivec2(floor(lo));
    ivec2 last = max(ivec2(ceil(hi)) - 1, first);
    ivec2 stride = max(ivec2(1), (last - first + kAreaMaxTaps) / kAreaMaxTaps);
    vec4 sum = vec4(0.0);
    float weight = 0.0;
    for (int y = first.y; y <= last.y; y += stride.y) {
        float wy = max(areaCover(float(y), lo.y, hi.y), 1e-6);
        bool rowInside = y >= 0 && y < used.y;
        for (int x = first.x; x <= last.x; x += stride.x) {
            float w = wy * max(areaCover(float(x), lo.x, hi.x), 1e-6);
            if (rowInside && x >= 0 && x < used.x) sum += w * texelFetch(src, ivec2(x, y), 0);
            weight += w;
        }
    }
    return sum / weight;
}
// ---- end area ----
)glsl";

// lightOf makes three passes over the grid: one for white-balance gains, one for a luma histogram
// that yields lo and hi, and one for the stretched mean that yields gamma. For example, a
// histogram of 100 texels whose first filled bin is 3 with 5 counts gives lo = (3 + 2/5)/32. A
// window mean luma of 0.18 gives t = 0.5 and k = 0.5, so each parameter moves halfway from
// identity. A stretch narrower than 1/8 is widened, e.g. 0.95–0.97 becomes 0.875–1. The packed
// texels carry gains up to 2, so their target must store values above 1.
const char* const kLightChunk = R"glsl(
// ---- Wem FX light GLSL ----
// A window's light normalised before a net sees it, so a coloured wash, a spot or a dim stage
// reaches the net as daylight does: grey-world white balance (each channel's gain within 1/2
// and 2), one level stretch of luma from its 2nd to its 98th percentile (at most eight times
// the light), then a gamma bringing the mean luma towards 0.45 (brightening only). All of it
// in full on a dim window (mean luma up to 0.12), fading to nothing at 0.24, so a window in
// daylight is left as it is. The statistics come from a 32 × 32 grid of the window's texels,
// only those whose alpha is at least 0.5 (inside the picture).
const int kLightGrid = 32;
const int kLightBins = 32;
const float kLightLowShare = 0.02, kLightHighShare = 0.98, kLightMinRange = 0.125;
const float kLightWhiteGain = 2.0, kLightMeanTarget = 0.45, kLightGammaMin = 0.4;
const float kLightDimFull = 0.12, kLightDimNone = 0.24;

struct Light {
    vec3 gain;   // white balance, per channel
    float lo;    // the stretch: (luma - lo) / (hi - lo)
    float hi;
    float gamma;
};

float lightLuma(vec3 c) {
    return dot(c, vec3(0.2126, 0.7152, 0.0722));
}

ivec2 lightGridTexel(ivec2 size, int i, int j) {
    return ivec2((2 * i + 1) * size.x / (2 * kLightGrid), (2 * j + 1) * size.y / (2 * kLightGrid));
}

int lightBin(float v) {
    return min(kLightBins - 1, int(clamp(v, 0.0, 1.0) * float(kLightBins)));
}

// The level below which `share` of the counted values lie, linear inside its bin.
float lightLevel(float count[kLightBins], float total, float share) {
    float want = share * total, below = 0.0;
    for (int b = 0; b < kLightBins; ++b) {
        if (below + count[b] >= want && count[b] > 0.0)
            return (float(b) + (want - below) / count[b]) / float(kLightBins);
        below += count[b];
    }
    return 1.0;
}

// The window's normalisation (no change when no texel of the grid lies inside the picture).
Light lightOf(sampler2D window) {
    ivec2 size = textureSize(window, 0);
    Light none = Light(vec3(1.0), 0.0, 1.0, 1.0);
    vec3 sum = vec3(0.0);
    float n = 0.0;
    for (int j = 0; j < kLightGrid; ++j)
        for (int i = 0; i < kLightGrid; ++i) {
            vec4 c = texelFetch(window, lightGridTexel(size, i, j), 0);
            if (c.a >= 0.5) {
                sum += c.rgb;
                n += 1.0;
            }
        }
    if (n < 0.5) return none;
    vec3 gain = clamp(vec3(lightLuma(sum)) / max(sum, vec3(1e-9)), vec3(1.0 / kLightWhiteGain),
                      vec3(kLightWhiteGain));
    float count[kLightBins];
    for (int b = 0; b < kLightBins; ++b) count[b] = 0.0;
    for (int j = 0; j < kLightGrid; ++j)
        for (int i = 0; i < kLightGrid; ++i) {
            vec4 c = texelFetch(window, lightGridTexel(size, i, j), 0);
            if (c.a >= 0.5) count[lightBin(lightLuma(c.rgb * gain))] += 1.0;
        }
    float lo = lightLevel(count, n, kLightLowShare), hi = lightLevel(count, n, kLightHighShare);
    if (hi - lo < kLightMinRange) {
        hi = min(1.0, lo + kLightMinRange);
        lo = hi - kLightMinRange;
    }
    float stretched = 0.0;
    for (int j = 0; j < kLightGrid; ++j)
        for (int i = 0; i < kLightGrid; ++i) {
            vec4 c = texelFetch(window, lightGridTexel(size, i, j), 0);
            if (c.a >= 0.5) stretched += clamp((lightLuma(c.rgb * gain) - lo) / (hi - lo), 0.0, 1.0);
        }
    float mean = min(stretched / n, 0.999);
    float gamma = mean <= 1e-4 ? kLightGammaMin
                               : clamp(log(kLightMeanTarget) / log(mean), kLightGammaMin, 1.0);
    // In full on a dim window, nothing in daylight.
    float t = clamp((lightLuma(sum) / n - kLightDimFull) / (kLightDimNone - kLightDimFull), 0.0, 1.0);
    float k = 1.0 - t * t * (3.0 - 2.0 * t);
    return Light(1.0 + k * (gain - 1.0), k * lo, 1.0 + k * (hi - 1.0), 1.0 + k * (gamma - 1.0));
}

// The normalisation as two texels (x = 0: gain, gamma; x = 1: lo, hi), and back.
vec4 lightPack(Light l, int texel) {
    return texel == 0 ? vec4(l.gain, l.gamma) : vec4(l.lo, l.hi, 0.0, 0.0);
}

Light lightUnpack(sampler2D texels) {
    vec4 a = texelFetch(texels, ivec2(0, 0), 0), b = texelFetch(texels, ivec2(1, 0), 0);
    return Light(a.rgb, b.x, b.y, a.w);
}

vec3 lightApply(vec3 c, Light l) {
    return pow(clamp((c * l.gain - l.lo) / (l.hi - l.lo), 0.0, 1.0), vec3(l.gamma));
}
// ---- end light ----
)glsl";

// Returns a new vector on each call, with common first, then msdf, area and light.
std::vector<ShaderChunk> toolkitChunks() {
    return {{"common", kCommonChunk},
            {"msdf", kMsdfChunk},
            {"area", kAreaChunk},
            {"light", kLightChunk}};
}

} // namespace fx
