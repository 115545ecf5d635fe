#version 410 core
//#include common

// The performer, keyed and redrawn in one of eight looks (premultiplied); look -1
// passes the input through for the final cross-fade.

in vec2 vUV;
out vec4 fragColor;

uniform sampler2D uIn;
uniform vec2 uMaxUV;
uniform int uMatte;
uniform float uThr;
uniform float uSoft;
uniform int uLook;
uniform vec3 uAccent;
uniform float uPosterThr;   // decision level of White Poster and Tri-Tone
uniform float uDetail;      // local-contrast gain of White Poster
uniform float uRim;         // rim distance of Accent Rim
uniform vec2 uOffset;       // displacement of the Accent Offset copy
uniform vec2 uPx;           // one pixel of a 1080-line frame
uniform float uMix;

const int LOOK_NATURAL = 0;
const int LOOK_WHITE_POSTER = 1;
const int LOOK_BLACK_SILHOUETTE = 2;
const int LOOK_ACCENT_SILHOUETTE = 3;
const int LOOK_ACCENT_RIM = 4;
const int LOOK_ACCENT_OFFSET = 5;
const int LOOK_NEGATIVE = 6;
const int LOOK_TRI_TONE = 7;

// Positions outside the picture repeat its edge.
vec4 sourceAt(vec2 p) {
    return texture(uIn, clamp(p, 0.0, 1.0) * uMaxUV);
}

// Positions outside the picture count as background.
float matteAt(vec2 p) {
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0) return 0.0;
    return matteOf(sourceAt(p), uMatte, uThr, uSoft);
}

vec3 natural(vec3 c) {
    return clamp((c - 0.5) * 1.12 + 0.5, 0.0, 1.0);
}

// Near-white body, near-black detail: luma plus local contrast against four neighbours.
vec3 whitePoster(vec2 uv, vec4 s, float L) {
    float r = 6.0;
    float lb = 0.25 * (luma(sourceAt(uv + vec2(uPx.x * r, 0.0)).rgb) +
                       luma(sourceAt(uv - vec2(uPx.x * r, 0.0)).rgb) +
                       luma(sourceAt(uv + vec2(0.0, uPx.y * r)).rgb) +
                       luma(sourceAt(uv - vec2(0.0, uPx.y * r)).rgb));
    float v = L * 0.7 + (L - lb / max(s.a, 0.05)) * (1.5 + 5.0 * uDetail) + 0.18;
    float w = smoothstep(uPosterThr - 0.03, uPosterThr + 0.03, v);
    return vec3(0.02 + (0.98 - 0.02) * w);
}

// Darkened subject with an accent rim on the edges facing +x/+y, a weaker one opposite.
vec3 accentRim(vec2 uv, vec3 c, float m) {
    vec2 d = vec2(uPx.x, uPx.y * 0.5) * (2.0 + 10.0 * uRim);
    float e = clamp(m - matteAt(uv + d), 0.0, 1.0);
    float e2 = clamp(m - matteAt(uv - 0.6 * d), 0.0, 1.0) * 0.35;
    return mix(c * 0.28, uAccent, clamp(e * 1.6 + e2, 0.0, 1.0));
}

vec3 triTone(float L) {
    float v = L * 1.15;
    if (v > uPosterThr + 0.08) return vec3(0.98);
    if (v > uPosterThr - 0.12) return uAccent;
    return vec3(0.02);
}

void main() {
    vec2 uv = vUV;
    vec4 s = sourceAt(uv);
    if (uLook < 0) {
        fragColor = s;
        return;
    }
    float m = matteOf(s, uMatte, uThr, uSoft);
    vec3 c = despill(unpremul(s).rgb, uMatte);
    float L = luma(c);

    vec3 col = c;
    if (uLook == LOOK_NATURAL || uLook == LOOK_ACCENT_OFFSET) col = natural(c);
    else if (uLook == LOOK_WHITE_POSTER) col = whitePoster(uv, s, L);
    else if (uLook == LOOK_BLACK_SILHOUETTE) col = vec3(0.015);
    else if (uLook == LOOK_ACCENT_SILHOUETTE) col = uAccent;
    else if (uLook == LOOK_ACCENT_RIM) col = accentRim(uv, c, m);
    else if (uLook == LOOK_NEGATIVE) col = 1.0 - c;
    else if (uLook == LOOK_TRI_TONE) col = triTone(L);

    vec4 o = vec4(col * m, m);
    if (uLook == LOOK_ACCENT_OFFSET) {
        // Accent copy of the silhouette, displaced by +uOffset, under the performer.
        float mo = matteAt(uv - uOffset);
        o += vec4(uAccent * mo, mo) * (1.0 - o.a);
    }
    fragColor = o * uMix;
}
