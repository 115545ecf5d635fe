#version 410 core
//#include nn
// k×k depthwise convolution of 4 channel groups; zero padding outside the input.
uniform sampler2DArray uIn;
uniform sampler2DArray uResidual;
uniform sampler2DArray uOutGate;
uniform ivec2 uInSize;
uniform ivec2 uPad;
uniform int uKernel;
uniform int uStride;
uniform int uInGroups;
uniform int uFirstGroup;
uniform int uAct;
uniform int uFlags;
uniform vec4 uBias[4];
// vec4 number tap * 4 + group: the weights of one group's 4 channels.
layout(std140) uniform Weights {
    vec4 uW[1024];
};
layout(location = 0) out vec4 out0;
layout(location = 1) out vec4 out1;
layout(location = 2) out vec4 out2;
layout(location = 3) out vec4 out3;

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 origin = p * uStride - uPad;
    ivec4 layer = min(ivec4(uFirstGroup) + ivec4(0, 1, 2, 3), ivec4(uInGroups - 1));
    vec4 a0 = uBias[0], a1 = uBias[1], a2 = uBias[2], a3 = uBias[3];
    // One loop over the taps: every loop costs llvmpipe dearly.
    int w = 0, ky = 0, kx = 0;
    int taps = uKernel * uKernel;
    for (int i = 0; i < taps; ++i) {
        int x = origin.x + kx, y = origin.y + ky;
        float inside = (x >= 0 && y >= 0 && x < uInSize.x && y < uInSize.y) ? 1.0 : 0.0;
        ivec2 q = clamp(ivec2(x, y), ivec2(0), uInSize - 1);
        a0 += uW[w] * texelFetch(uIn, ivec3(q, layer.x), 0) * inside;
        a1 += uW[w + 1] * texelFetch(uIn, ivec3(q, layer.y), 0) * inside;
        a2 += uW[w + 2] * texelFetch(uIn, ivec3(q, layer.z), 0) * inside;
        a3 += uW[w + 3] * texelFetch(uIn, ivec3(q, layer.w), 0) * inside;
        w += 4;
        ++kx;
        if (kx == uKernel) {
            kx = 0;
            ++ky;
        }
    }
    out0 = finishGroup(a0, uAct, uFlags, uOutGate, uResidual, p, uFirstGroup);
    out1 = finishGroup(a1, uAct, uFlags, uOutGate, uResidual, p, uFirstGroup + 1);
    out2 = finishGroup(a2, uAct, uFlags, uOutGate, uResidual, p, uFirstGroup + 2);
    out3 = finishGroup(a3, uAct, uFlags, uOutGate, uResidual, p, uFirstGroup + 3);
}
