#version 410 core

// The net's probability resampled bilinearly onto the guide grid (half-texel centres,
// clamped at the edges), fetched by hand so the net's texture filter does not matter;
// and how far the guide colour moved since the last frame, for the temporal blend.

out vec4 fragColor;

uniform sampler2D uProb;
uniform sampler2D uGuideNow;
uniform sampler2D uGuideThen;
uniform vec2 uOutSize;

void main() {
    ivec2 size = textureSize(uProb, 0);
    vec2 at = gl_FragCoord.xy / uOutSize * vec2(size) - 0.5;
    vec2 base = floor(at);
    vec2 f = at - base;
    ivec2 i0 = clamp(ivec2(base), ivec2(0), size - 1);
    ivec2 i1 = clamp(ivec2(base) + 1, ivec2(0), size - 1);
    float p00 = texelFetch(uProb, i0, 0).r;
    float p10 = texelFetch(uProb, ivec2(i1.x, i0.y), 0).r;
    float p01 = texelFetch(uProb, ivec2(i0.x, i1.y), 0).r;
    float p11 = texelFetch(uProb, i1, 0).r;
    float p = mix(mix(p00, p10, f.x), mix(p01, p11, f.x), f.y);
    ivec2 texel = ivec2(gl_FragCoord.xy);
    float motion = length(texelFetch(uGuideNow, texel, 0).rgb - texelFetch(uGuideThen, texel, 0).rgb);
    fragColor = vec4(clamp(p, 0.0, 1.0), min(motion, 1.0), 0.0, 1.0);
}
