#version 410 core
//#include nn
// k×k convolution writing GROUPS output groups (4 or 8, defined before the shared
// chunk); zero padding outside the input.
uniform sampler2DArray uIn;
uniform sampler2DArray uInGate;
uniform sampler2DArray uResidual;
uniform sampler2DArray uOutGate;
uniform ivec2 uInSize;
uniform ivec2 uPad;
uniform int uKernel;
uniform int uStride;
uniform int uInGroups;
uniform int uFirstGroup;
uniform int uFirstInGroup;
uniform int uAct;
uniform int uFlags;
uniform vec4 uBias[GROUPS];
// mat4 number (inGroup * k * k + tap) * GROUPS + outGroup; columns are input channels.
layout(std140) uniform Weights {
    mat4 uW[256];
};
layout(location = 0) out vec4 out0;
layout(location = 1) out vec4 out1;
layout(location = 2) out vec4 out2;
layout(location = 3) out vec4 out3;
#if GROUPS == 8
layout(location = 4) out vec4 out4;
layout(location = 5) out vec4 out5;
layout(location = 6) out vec4 out6;
layout(location = 7) out vec4 out7;
#endif

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 origin = p * uStride - uPad;
    vec4 a0 = uBias[0], a1 = uBias[1], a2 = uBias[2], a3 = uBias[3];
#if GROUPS == 8
    vec4 a4 = uBias[4], a5 = uBias[5], a6 = uBias[6], a7 = uBias[7];
#endif
    // One loop over input groups and taps together: every loop costs llvmpipe dearly.
    int w = 0, g = 0, ky = 0, kx = 0;
    int count = uInGroups * uKernel * uKernel;
    for (int i = 0; i < count; ++i) {
        vec4 gate = (uFlags & FLAG_INPUT_GATE) != 0 ? texelFetch(uInGate, ivec3(g + uFirstInGroup, 0, 0), 0) : vec4(1.0);
        int x = origin.x + kx, y = origin.y + ky;
        bool inside = x >= 0 && y >= 0 && x < uInSize.x && y < uInSize.y;
        ivec2 q = clamp(ivec2(x, y), ivec2(0), uInSize - 1);
        vec4 v = texelFetch(uIn, ivec3(q, g + uFirstInGroup), 0) * (inside ? gate : vec4(0.0));
        a0 += uW[w] * v;
        a1 += uW[w + 1] * v;
        a2 += uW[w + 2] * v;
        a3 += uW[w + 3] * v;
#if GROUPS == 8
        a4 += uW[w + 4] * v;
        a5 += uW[w + 5] * v;
        a6 += uW[w + 6] * v;
        a7 += uW[w + 7] * v;
#endif
        w += GROUPS;
        // Taps in the packing order: kx fastest, then ky, then the group.
        ++kx;
        if (kx == uKernel) {
            kx = 0;
            ++ky;
        }
        if (ky == uKernel) {
            ky = 0;
            ++g;
        }
    }
    if ((uFlags & FLAG_ACCUMULATE) != 0) { // the parts over earlier input groups
        a0 += texelFetch(uInGate, ivec3(p, uFirstGroup), 0);
        a1 += texelFetch(uInGate, ivec3(p, uFirstGroup + 1), 0);
        a2 += texelFetch(uInGate, ivec3(p, uFirstGroup + 2), 0);
        a3 += texelFetch(uInGate, ivec3(p, uFirstGroup + 3), 0);
#if GROUPS == 8
        a4 += texelFetch(uInGate, ivec3(p, uFirstGroup + 4), 0);
        a5 += texelFetch(uInGate, ivec3(p, uFirstGroup + 5), 0);
        a6 += texelFetch(uInGate, ivec3(p, uFirstGroup + 6), 0);
        a7 += texelFetch(uInGate, ivec3(p, uFirstGroup + 7), 0);
#endif
    }
    out0 = finishGroup(a0, uAct, uFlags, uOutGate, uResidual, p, uFirstGroup);
    out1 = finishGroup(a1, uAct, uFlags, uOutGate, uResidual, p, uFirstGroup + 1);
    out2 = finishGroup(a2, uAct, uFlags, uOutGate, uResidual, p, uFirstGroup + 2);
    out3 = finishGroup(a3, uAct, uFlags, uOutGate, uResidual, p, uFirstGroup + 3);
#if GROUPS == 8
    out4 = finishGroup(a4, uAct, uFlags, uOutGate, uResidual, p, uFirstGroup + 4);
    out5 = finishGroup(a5, uAct, uFlags, uOutGate, uResidual, p, uFirstGroup + 5);
    out6 = finishGroup(a6, uAct, uFlags, uOutGate, uResidual, p, uFirstGroup + 6);
    out7 = finishGroup(a7, uAct, uFlags, uOutGate, uResidual, p, uFirstGroup + 7);
#endif
}
