#version 410 core
//#include nn
// Mean of one row of one channel group: x = group, y = row.
uniform sampler2DArray uIn;
uniform ivec2 uInSize;
layout(location = 0) out vec4 out0;

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec4 sum = vec4(0.0);
    for (int x = 0; x < uInSize.x; ++x) sum += texelFetch(uIn, ivec3(x, p.y, p.x), 0);
    out0 = sum / float(uInSize.x);
}
