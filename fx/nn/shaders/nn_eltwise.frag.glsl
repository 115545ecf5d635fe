#version 410 core
//#include nn
// act(A * gate + B) for 4 channel groups; A is sampled bilinearly when upsampling
// (texel centres, clamped at the edges: half-pixel-centre resizing).
uniform sampler2DArray uIn;
uniform sampler2DArray uInGate;
uniform sampler2DArray uResidual;
uniform ivec2 uOutSize;
uniform int uInGroups;
uniform int uFirstGroup;
uniform int uAct;
uniform int uFlags;
layout(location = 0) out vec4 out0;
layout(location = 1) out vec4 out1;
layout(location = 2) out vec4 out2;
layout(location = 3) out vec4 out3;

vec4 element(ivec2 p, int layer) {
    layer = min(layer, uInGroups - 1);
    vec4 v;
    if ((uFlags & FLAG_UPSAMPLE) != 0) {
        v = texture(uIn, vec3((vec2(p) + 0.5) / vec2(uOutSize), float(layer)));
    } else {
        v = texelFetch(uIn, ivec3(p, layer), 0);
    }
    if ((uFlags & FLAG_INPUT_GATE) != 0) v *= texelFetch(uInGate, ivec3(layer, 0, 0), 0);
    if ((uFlags & FLAG_RESIDUAL) != 0) v += texelFetch(uResidual, ivec3(p, layer), 0);
    return activate(v, uAct);
}

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    out0 = element(p, uFirstGroup);
    out1 = element(p, uFirstGroup + 1);
    out2 = element(p, uFirstGroup + 2);
    out3 = element(p, uFirstGroup + 3);
}
