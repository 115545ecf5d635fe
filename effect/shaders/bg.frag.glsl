#version 410 core
//#include common

// Background with beat flash (pass 0) and the slanted floor shadow (pass 1).

in vec2 vUV;
out vec4 fragColor;

uniform int uPass;          // 0 background, 1 floor shadow
uniform vec4 uBg;           // premultiplied background colour
uniform float uFlash;       // flash amount
uniform vec3 uFlashCol;

uniform sampler2D uIn;
uniform vec2 uMaxUV;
uniform int uMatte;
uniform float uThr;
uniform float uSoft;

uniform float uShadow;      // opacity factor; 0 or less draws nothing
uniform float uShLen;       // horizontal throw per unit of height, in picture heights
uniform float uShSlope;     // vertical compression of the laid-down silhouette
uniform float uFloorY;      // manual floor line, from the bottom
uniform float uAspect;      // output width / height
uniform vec2 uPx;           // one output pixel
uniform sampler2D uFeet;    // 1x1 floor estimate: r floor line, g confidence
uniform int uAutoFloor;

float matteAt(vec2 p) {
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0) return 0.0;
    return matteOf(texture(uIn, p * uMaxUV), uMatte, uThr, uSoft);
}

float floorLine() {
    if (uAutoFloor == 1) {
        vec4 estimate = texelFetch(uFeet, ivec2(0, 0), 0);
        if (estimate.g > 0.5) return estimate.r;
    }
    return uFloorY;
}

vec4 floorShadow(vec2 uv) {
    float floorY = floorLine();
    if (uShadow <= 0.0) return vec4(0.0);
    // Height above the floor of the silhouette point whose shadow falls here.
    float h = (floorY - uv.y) / max(uShSlope, 0.02);
    if (h < 0.0) return vec4(0.0);
    vec2 s = vec2(uv.x - h * uShLen / uAspect, floorY + h);

    // Sharp at the feet, softer with distance.
    float spread = 1.5 + 220.0 * h;
    vec2 dx = vec2(uPx.x * spread, 0.0);
    vec2 dy = vec2(0.0, uPx.y * spread);
    float a = 0.4 * matteAt(s) +
              0.15 * (matteAt(s + dx) + matteAt(s - dx) + matteAt(s + dy) + matteAt(s - dy));
    a *= uShadow * (1.0 - smoothstep(0.0, 0.9, h));
    return vec4(0.0, 0.0, 0.0, a * 0.85);
}

void main() {
    if (uPass == 0) {
        fragColor = vec4(mix(uBg.rgb, uFlashCol * uBg.a, uFlash), uBg.a);
        return;
    }
    fragColor = floorShadow(vUV);
}
