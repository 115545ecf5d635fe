#version 410 core

// A window of the source, area-averaged to the target: each target texel is the mean of
// the source pixels its footprint covers, pixels beyond the used part (uMaxUV) counting as
// black, so a window reaching past the picture sees black there and a large window does
// not alias. texelFetch keeps the source's own filter and wrap modes out of it.

out vec4 fragColor;

uniform sampler2D uSrc;
uniform vec2 uMaxUV;   // used part of uSrc
uniform vec4 uWindow;  // x0, y0, x1, y1 over the used part (0..1, y up); may reach outside
uniform vec2 uOutSize; // target size in texels

const int kMaxTaps = 64; // per axis; larger footprints are strided

// Overlap of pixel [i, i + 1) with [lo, hi).
float cover(float i, float lo, float hi) {
    return max(0.0, min(i + 1.0, hi) - max(i, lo));
}

void main() {
    ivec2 size = textureSize(uSrc, 0);
    ivec2 used = clamp(ivec2(vec2(size) * uMaxUV + 0.5), ivec2(1), size);
    vec2 scale = (uWindow.zw - uWindow.xy) * vec2(used) / uOutSize;
    vec2 lo = uWindow.xy * vec2(used) + (gl_FragCoord.xy - 0.5) * scale;
    vec2 hi = lo + scale;
    ivec2 first = ivec2(floor(lo));
    ivec2 last = max(ivec2(ceil(hi)) - 1, first);
    ivec2 stride = max(ivec2(1), (last - first + kMaxTaps) / kMaxTaps);

    vec4 sum = vec4(0.0);
    float weight = 0.0;
    for (int y = first.y; y <= last.y; y += stride.y) {
        float wy = max(cover(float(y), lo.y, hi.y), 1e-6);
        bool rowInside = y >= 0 && y < used.y;
        for (int x = first.x; x <= last.x; x += stride.x) {
            float w = wy * max(cover(float(x), lo.x, hi.x), 1e-6);
            if (rowInside && x >= 0 && x < used.x) sum += w * texelFetch(uSrc, ivec2(x, y), 0);
            weight += w;
        }
    }
    fragColor = sum / weight;
}
