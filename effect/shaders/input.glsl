// ---- the host's picture and the subject key, shared by every pass that keys ----
uniform sampler2D uIn;  // the host's input, premultiplied
uniform vec2 uMaxUV;    // the used part of a padded input texture
uniform float uThr;     // "Key Threshold"
uniform float uSoft;    // "Key Softness"
#if KEY_TEXTURE
uniform sampler2D uKeyMatte;  // the key's own matte, over the output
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
#if KEY_TEXTURE
    vec4 own = texture(uKeyMatte, p);
#else
    vec4 own = vec4(0.0);
#endif
    return keyedMatte(s, uThr, uSoft, own);
}

// The straight colour `c` of a keyed pixel with the key's spill taken out.
vec3 keyDespill(vec3 c) {
    return keyedDespill(c);
}

// Positions outside the picture count as background.
float matteAt(vec2 p) {
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0) return 0.0;
    return keyMatte(sourceAt(p), p);
}
// ---- end input ----
