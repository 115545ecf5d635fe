#version 410 core
//#include common
//#include tables
//#include input

// The performer laid down as a soft shadow, thrown away from the light and slanted.

in vec2 vUV;
flat in float vFloorY;
out vec4 fragColor;

uniform float uShadow;   // opacity factor
uniform float uShLen;    // horizontal throw per unit of height, in picture heights
uniform float uShSlope;  // vertical compression of the laid-down silhouette
uniform float uAspect;   // output width / height
uniform vec2 uPx;        // one output pixel

void main() {
    // Height above the floor of the silhouette point whose shadow falls here.
    float h = (vFloorY - vUV.y) / max(uShSlope, 0.02);
    if (h < 0.0) {
        fragColor = vec4(0.0);
        return;
    }
    vec2 s = vec2(vUV.x - h * uShLen / uAspect, vFloorY + h);

    // Sharp at the feet, softer with distance.
    float spread = 1.5 + 220.0 * h;
    vec2 dx = vec2(uPx.x * spread, 0.0);
    vec2 dy = vec2(0.0, uPx.y * spread);
    float a = 0.4 * matteAt(s) +
              0.15 * (matteAt(s + dx) + matteAt(s - dx) + matteAt(s + dy) + matteAt(s - dy));
    a *= uShadow * (1.0 - smoothstep(0.0, 0.9, h));
    fragColor = vec4(0.0, 0.0, 0.0, a * 0.85);
}
