#version 410 core
//#include common
//#include tables
//#include input

// The performer, keyed and redrawn in one look (premultiplied). Each look is its own
// program: LOOK is defined before this text as one of the LOOK_* numbers.

in vec2 vUV;
out vec4 fragColor;

uniform vec3 uAccent;
uniform float uPosterThr;   // decision level of White Poster and Tri-Tone
uniform float uDetail;      // local-contrast gain of White Poster
uniform float uRim;         // rim distance of Accent Rim
uniform vec2 uOffset;       // displacement of the Accent Offset copy
uniform vec2 uPx;           // one pixel of a 1080-line frame

vec3 natural(vec3 c) {
    return clamp((c - 0.5) * 1.12 + 0.5, 0.0, 1.0);
}

#ifdef TEXEL_TAPS
// The pixel, and White Poster's neighbours, land on texel centres (the program is chosen for
// such frames, lookDrawsOnTexels): the same values as filtered taps for a fraction of their
// cost in a software rasteriser.
#define pixelAt sourceTexelAt
#define neighbourAt sourceTexelAt
#else
#define pixelAt sourceAt
#define neighbourAt sourceAt
#endif

// Near-white body, near-black detail: luma plus local contrast against four neighbours.
vec3 whitePoster(vec2 uv, vec4 s, float L) {
    float r = POSTER_TAP_PX;
    float lb = 0.25 * (luma(neighbourAt(uv + vec2(uPx.x * r, 0.0)).rgb) +
                       luma(neighbourAt(uv - vec2(uPx.x * r, 0.0)).rgb) +
                       luma(neighbourAt(uv + vec2(0.0, uPx.y * r)).rgb) +
                       luma(neighbourAt(uv - vec2(0.0, uPx.y * r)).rgb));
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

// The look's colour of a keyed pixel: c straight and despilled, L its luma, m its matte.
vec3 lookColour(vec2 uv, vec4 s, vec3 c, float L, float m) {
#if LOOK == LOOK_NATURAL || LOOK == LOOK_ACCENT_OFFSET
    return natural(c);
#elif LOOK == LOOK_WHITE_POSTER
    return whitePoster(uv, s, L);
#elif LOOK == LOOK_BLACK_SILHOUETTE
    return vec3(0.015);
#elif LOOK == LOOK_ACCENT_SILHOUETTE
    return uAccent;
#elif LOOK == LOOK_ACCENT_RIM
    return accentRim(uv, c, m);
#elif LOOK == LOOK_NEGATIVE
    return 1.0 - c;
#elif LOOK == LOOK_TRI_TONE
    return triTone(L);
#else
#error "this look has no branch in person.frag.glsl"
#endif
}

void main() {
    vec2 uv = vUV;
    vec4 s = pixelAt(uv);
    float m = keyMatte(s, uv);
#if LOOK == LOOK_ACCENT_OFFSET
    float mo = matteAt(uv - uOffset);
    if (m <= 0.0 && mo <= 0.0) discard;
#else
    // Where nothing is keyed the output would be zero, which blends to no change: skip the
    // look's extra taps and the blend.
    if (m <= 0.0) discard;
#endif
    vec3 c = keyDespill(unpremul(s).rgb);
    vec4 o = vec4(lookColour(uv, s, c, luma(c), m) * m, m);
#if LOOK == LOOK_ACCENT_OFFSET
    // Accent copy of the silhouette, displaced by +uOffset, under the performer.
    o += vec4(uAccent * mo, mo) * (1.0 - o.a);
#endif
    fragColor = o;
}
