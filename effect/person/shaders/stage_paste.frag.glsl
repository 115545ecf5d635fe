#version 410 core

// A one-channel answer put back at its window on the target: every target texel whose
// centre lies in the window takes the answer sampled there (bilinear between the answer's
// texel centres, clamped at its edges, fetched by hand so the answer's own filter does
// not matter); texels outside the window are left alone. With GL_MAX blending the target
// keeps the larger of what it held and the answer, so one crop never erases another.

out vec4 fragColor;

uniform sampler2D uAnswer;
uniform vec4 uWindow;  // x0, y0, x1, y1 of the answer on the target (0..1, y up)
uniform vec2 uOutSize; // target size in texels

void main() {
    vec2 uv = (gl_FragCoord.xy / uOutSize - uWindow.xy) / (uWindow.zw - uWindow.xy);
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThanEqual(uv, vec2(1.0)))) discard;
    ivec2 size = textureSize(uAnswer, 0);
    vec2 at = uv * vec2(size) - 0.5;
    vec2 base = floor(at);
    vec2 f = at - base;
    ivec2 i0 = clamp(ivec2(base), ivec2(0), size - 1);
    ivec2 i1 = clamp(ivec2(base) + 1, ivec2(0), size - 1);
    float p00 = texelFetch(uAnswer, i0, 0).r;
    float p10 = texelFetch(uAnswer, ivec2(i1.x, i0.y), 0).r;
    float p01 = texelFetch(uAnswer, ivec2(i0.x, i1.y), 0).r;
    float p11 = texelFetch(uAnswer, i1, 0).r;
    float p = clamp(mix(mix(p00, p10, f.x), mix(p01, p11, f.x), f.y), 0.0, 1.0);
    fragColor = vec4(p, 0.0, 0.0, 1.0);
}
