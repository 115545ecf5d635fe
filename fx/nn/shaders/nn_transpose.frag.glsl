#version 410 core
//#include nn
// 2×2 stride-2 transposed convolution to one channel, written bottom row first.
uniform sampler2DArray uIn;
uniform ivec2 uOutSize;
uniform int uInGroups;
uniform int uAct;
uniform vec4 uBias[4];
// vec4 number tap * uInGroups + group, tap = (row % 2) * 2 + column % 2.
layout(std140) uniform Weights {
    vec4 uW[1024];
};
layout(location = 0) out vec4 out0;

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    int row = uOutSize.y - 1 - p.y;
    ivec2 q = ivec2(p.x / 2, row / 2);
    int tap = (row & 1) * 2 + (p.x & 1);
    float acc = uBias[0].x;
    for (int g = 0; g < uInGroups; ++g) acc += dot(uW[tap * uInGroups + g], texelFetch(uIn, ivec3(q, g), 0));
    out0 = vec4(activate(vec4(acc), uAct).x, 0.0, 0.0, 1.0);
}
