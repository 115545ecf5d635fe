#version 410 core
//#include nn
// The two halves of a global mean and the gate after it, as one program (they run
// on a few hundred fragments at most). With flag 32: the mean of one row of one
// channel group of a map, x = group, y = row. Otherwise: the mean of the row means,
// then one or two fully connected layers, for output group x; the hidden layer is
// recomputed per output group: it is tiny.
uniform sampler2DArray uIn;
uniform ivec2 uInSize;  // row means: the map's size; gate: x = input groups, y = rows
uniform int uHidden;    // groups out of the first layer
uniform int uOutGroups;
uniform int uAct;
uniform int uAct2;
uniform int uFlags;
uniform vec4 uBias[32];
uniform vec4 uBias2[32];
// mat4 number inGroup * uHidden + hidden.
layout(std140) uniform Weights {
    mat4 uW[256];
};
// mat4 number hidden * uOutGroups + outGroup.
layout(std140) uniform Weights2 {
    mat4 uW2[256];
};
layout(location = 0) out vec4 out0;

vec4 rowMean(ivec2 p) {
    vec4 sum = vec4(0.0);
    for (int x = 0; x < uInSize.x; ++x) sum += texelFetch(uIn, ivec3(x, p.y, p.x), 0);
    return sum / float(uInSize.x);
}

vec4 meanOf(int g) {
    vec4 sum = vec4(0.0);
    for (int y = 0; y < uInSize.y; ++y) sum += texelFetch(uIn, ivec3(g, y, 0), 0);
    return sum / float(uInSize.y);
}

vec4 hiddenOf(int h) {
    vec4 acc = uBias[h];
    for (int g = 0; g < uInSize.x; ++g) acc += uW[g * uHidden + h] * meanOf(g);
    return activate(acc, uAct);
}

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    if ((uFlags & FLAG_ROW_MEAN) != 0) {
        out0 = rowMean(p);
        return;
    }
    int g = p.x;
    if ((uFlags & FLAG_SECOND_LAYER) == 0) {
        out0 = hiddenOf(g);
        return;
    }
    vec4 acc = uBias2[g];
    for (int h = 0; h < uHidden; ++h) acc += uW2[h * uOutGroups + g] * hiddenOf(h);
    out0 = activate(acc, uAct2);
}
