// ---- the host's picture and the subject key, shared by every pass that keys ----
uniform sampler2D uIn;  // the host's input, premultiplied
uniform vec2 uMaxUV;    // the used part of a padded input texture
uniform int uMatte;     // "Subject Key" mode, KEY_*
uniform float uThr;     // "Key Threshold"
uniform float uSoft;    // "Key Softness"
#if PERSON_MATTE
uniform sampler2D uPerson;  // the person key's matte in red, over the output
#endif

// Positions outside the picture repeat its edge.
vec4 sourceAt(vec2 p) {
    return texture(uIn, clamp(p, 0.0, 1.0) * uMaxUV);
}

// The input texel under p, outside the picture its edge: one fetch instead of a filtered tap,
// the same value wherever p falls on a texel's centre.
vec4 sourceTexelAt(vec2 p) {
    ivec2 used = ivec2(vec2(textureSize(uIn, 0)) * uMaxUV + 0.5);
    ivec2 q = ivec2(clamp(p, 0.0, 1.0) * vec2(used));
    return texelFetch(uIn, min(q, used - 1), 0);
}

// The subject matte of a picture pixel `s` found at `p` (output coordinates).
float keyMatte(vec4 s, vec2 p) {
#if PERSON_MATTE
    float person = texture(uPerson, p).r;
    return smoothstep(uThr - uSoft, uThr + uSoft + 1e-4, person) * s.a;
#else
    return matteOf(s, uMatte, uThr, uSoft);
#endif
}

// Positions outside the picture count as background.
float matteAt(vec2 p) {
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0) return 0.0;
    return keyMatte(sourceAt(p), p);
}
// ---- end input ----
