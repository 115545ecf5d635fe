// ---- network passes: shared functions ----
// Tensors are sampler2DArray maps, one layer per 4 channels, row 0 = top row.
// uFlags bits are the FLAG_* defines and activation codes the ACT_* defines, both
// generated from the C++ enums (netCodeDefines).

vec4 activate(vec4 v, int act) {
    if (act == ACT_RELU) return max(v, 0.0);
    if (act == ACT_HARD_SWISH) return v * clamp(v + 3.0, 0.0, 6.0) * (1.0 / 6.0);
    if (act == ACT_LOGISTIC) return 1.0 / (1.0 + exp(-v));
    if (act == ACT_RELU6) return clamp(v, 0.0, 6.0);
    return v;
}

// Activation, then the per-channel output gate, then the residual map.
vec4 finishGroup(vec4 acc, int act, int flags, sampler2DArray outGate, sampler2DArray residual,
                 ivec2 p, int layer) {
    vec4 v = activate(acc, act);
    if ((flags & FLAG_OUTPUT_GATE) != 0) v *= texelFetch(outGate, ivec3(layer, 0, 0), 0);
    if ((flags & FLAG_RESIDUAL) != 0) v += texelFetch(residual, ivec3(p, layer), 0);
    return v;
}
