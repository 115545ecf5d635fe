#version 410 core

// The matte at output size: the guided filter's coefficients (bilinear from the guide
// grid) applied to the full-resolution input, so the cut follows the picture's own
// edges; then blended with the previous frame's matte. Where the picture moved or the
// matte changed strongly the new value is taken at once (no smear); elsewhere only
// uShare of it, which damps camera noise.

out vec4 fragColor;

uniform sampler2D uIn;         // host input, premultiplied, read by texelFetch
uniform vec2 uMaxUV;           // used part of uIn
uniform sampler2D uCoeffs;     // a.rgb, b on the guide grid, linear filter
uniform sampler2D uMotion;     // guide colour change since the last frame in green, linear
uniform sampler2D uPrev;       // the previous matte at output size
uniform vec2 uOutSize;
uniform float uShare;          // share of the new value where nothing moved
uniform int uFirst;            // 1: take the new matte as it is

const float kMotionLo = 0.04;  // guide colour change (RGB distance) still counted as noise
const float kMotionHi = 0.12;  // ... and surely motion
const float kChangeLo = 0.3;   // matte change still damped
const float kChangeHi = 0.6;   // ... and taken at once

void main() {
    vec2 uv = gl_FragCoord.xy / uOutSize;
    ivec2 size = textureSize(uIn, 0);
    ivec2 used = clamp(ivec2(vec2(size) * uMaxUV + 0.5), ivec2(1), size);
    ivec2 pixel = clamp(ivec2(uv * vec2(used)), ivec2(0), used - 1);
    vec3 colour = texelFetch(uIn, pixel, 0).rgb;

    vec4 ab = texture(uCoeffs, uv);
    float matte = clamp(dot(ab.rgb, colour) + ab.a, 0.0, 1.0);
    if (uFirst != 0) {
        fragColor = vec4(matte, 0.0, 0.0, 1.0);
        return;
    }

    float before = texelFetch(uPrev, ivec2(gl_FragCoord.xy), 0).r;
    float motion = texture(uMotion, uv).g;
    float trust = max(uShare, max(smoothstep(kMotionLo, kMotionHi, motion),
                                  smoothstep(kChangeLo, kChangeHi, abs(matte - before))));
    fragColor = vec4(mix(before, matte, trust), 0.0, 0.0, 1.0);
}
