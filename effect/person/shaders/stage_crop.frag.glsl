#version 410 core
//#include area

// A window of the source, area-averaged to the target: pixels beyond the used part
// (uMaxUV) count as black, so a window reaching past the picture sees black there and a
// large window does not alias.

out vec4 fragColor;

uniform sampler2D uSrc;
uniform vec2 uMaxUV;   // used part of uSrc
uniform vec4 uWindow;  // x0, y0, x1, y1 over the used part (0..1, y up); may reach outside
uniform vec2 uOutSize; // target size in texels

void main() {
    ivec2 size = textureSize(uSrc, 0);
    ivec2 used = clamp(ivec2(vec2(size) * uMaxUV + 0.5), ivec2(1), size);
    vec2 scale = (uWindow.zw - uWindow.xy) * vec2(used) / uOutSize;
    vec2 lo = uWindow.xy * vec2(used) + (gl_FragCoord.xy - 0.5) * scale;
    fragColor = areaMean(uSrc, lo, lo + scale, used);
}
