// ---- one subject key, compiled once for each key of a program's family ----
// KEY is the key's KEY_* number; KEY_MATTE and KEY_DESPILL are the names its two functions
// take in this program. `pm` is the input pixel (premultiplied), `own` the key's own matte
// texture at the pixel's place (keys with a matte texture) and thr, soft "Key Threshold"
// and "Key Softness".

float KEY_MATTE(vec4 pm, float thr, float soft, vec4 own) {
    vec4 c = unpremul(pm);
#if KEY == KEY_INPUT_ALPHA
    return c.a;
#elif KEY == KEY_BRIGHT
    return smoothstep(thr - soft, thr + soft + 1e-4, luma(c.rgb)) * c.a;
#elif KEY == KEY_DARK
    return (1.0 - smoothstep(thr - soft, thr + soft + 1e-4, luma(c.rgb))) * c.a;
#elif KEY == KEY_GREEN_SCREEN
    return (1.0 - smoothstep(thr, thr + soft + 1e-4, c.g - max(c.r, c.b))) * c.a;
#elif KEY == KEY_BLUE_SCREEN
    return (1.0 - smoothstep(thr, thr + soft + 1e-4, c.b - max(c.r, c.g))) * c.a;
#elif KEY == KEY_WHOLE_PICTURE
    return 1.0;
#elif KEY == KEY_PERSON
    // The net's confidence in red, shaped like a luma key; the picture's alpha still counts.
    return smoothstep(thr - soft, thr + soft + 1e-4, own.r) * pm.a;
#else
#error "this key has no branch in keys.glsl"
#endif
}

// The straight colour `c` with the screen colour's spill taken out.
vec3 KEY_DESPILL(vec3 c) {
#if KEY == KEY_GREEN_SCREEN
    c.g = min(c.g, max(c.r, c.b));
#elif KEY == KEY_BLUE_SCREEN
    c.b = min(c.b, max(c.r, c.g));
#endif
    return c;
}
// ---- end key ----
