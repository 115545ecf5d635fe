#version 410 core
//#include nn
// 1×1 convolution writing 8 output groups, with no gate or residual. Maps hold a
// multiple of 4 layers (the spare ones zero), so input groups are read 4 at a time:
// fewer loop trips, which llvmpipe pays for dearly.
uniform sampler2DArray uIn;
uniform int uInGroups; // a multiple of 4
uniform int uAct;      // none, relu, hard swish or relu6
uniform vec4 uBias[8];
// mat4 number inGroup * 8 + outGroup; columns are input channels.
layout(std140) uniform Weights {
    mat4 uW[256];
};
layout(location = 0) out vec4 out0;
layout(location = 1) out vec4 out1;
layout(location = 2) out vec4 out2;
layout(location = 3) out vec4 out3;
layout(location = 4) out vec4 out4;
layout(location = 5) out vec4 out5;
layout(location = 6) out vec4 out6;
layout(location = 7) out vec4 out7;

// Without the logistic: its exp would run for every group whatever uAct says.
vec4 activateCheap(vec4 v) {
    vec4 hardSwish = v * clamp(v + 3.0, 0.0, 6.0) * (1.0 / 6.0);
    if (uAct == ACT_RELU6) return clamp(v, 0.0, 6.0);
    return uAct == ACT_RELU ? max(v, 0.0) : (uAct == ACT_HARD_SWISH ? hardSwish : v);
}

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec4 a0 = uBias[0], a1 = uBias[1], a2 = uBias[2], a3 = uBias[3];
    vec4 a4 = uBias[4], a5 = uBias[5], a6 = uBias[6], a7 = uBias[7];
    for (int g = 0; g < uInGroups; g += 4) {
        for (int i = 0; i < 4; ++i) {
            vec4 v = texelFetch(uIn, ivec3(p, g + i), 0);
            int w = (g + i) * 8;
            a0 += uW[w] * v;
            a1 += uW[w + 1] * v;
            a2 += uW[w + 2] * v;
            a3 += uW[w + 3] * v;
            a4 += uW[w + 4] * v;
            a5 += uW[w + 5] * v;
            a6 += uW[w + 6] * v;
            a7 += uW[w + 7] * v;
        }
    }
    out0 = activateCheap(a0);
    out1 = activateCheap(a1);
    out2 = activateCheap(a2);
    out3 = activateCheap(a3);
    out4 = activateCheap(a4);
    out5 = activateCheap(a5);
    out6 = activateCheap(a6);
    out7 = activateCheap(a7);
}
