#include "fx/gl/ShaderChunks.h"

namespace fx {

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

std::vector<ShaderChunk> toolkitChunks() {
    return {{"common", kCommonChunk}, {"msdf", kMsdfChunk}, {"area", kAreaChunk}};
}

} // namespace fx
