#version 410 core
//#include area

// Area average: every output texel is the mean of the source pixels its footprint
// covers (edge pixels weighted by the part inside), so fine patterns average to
// their mean instead of aliasing; only the used part (uMaxUV) of a padded texture counts.

out vec4 fragColor;

uniform sampler2D uSrc;
uniform vec2 uMaxUV;    // used part of uSrc
uniform vec2 uOutSize;  // target size in texels

void main() {
    ivec2 size = textureSize(uSrc, 0);
    ivec2 used = clamp(ivec2(vec2(size) * uMaxUV + 0.5), ivec2(1), size);
    vec2 scale = vec2(used) / uOutSize;
    vec2 lo = (gl_FragCoord.xy - 0.5) * scale;
    fragColor = areaMean(uSrc, lo, min(lo + scale, vec2(used)), used);
}
