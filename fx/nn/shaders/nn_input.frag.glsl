#version 410 core
//#include nn
// The caller's picture (row 0 = bottom) into the first map (row 0 = top), RGB only, in the
// net's own units: uBias[0] scales, uBias[1] offsets.
uniform sampler2D uPicture;
uniform ivec2 uOutSize;
uniform vec4 uBias[2];
layout(location = 0) out vec4 out0;

void main() {
    vec2 p = gl_FragCoord.xy;
    vec2 uv = vec2(p.x, float(uOutSize.y) - p.y) / vec2(uOutSize);
    out0 = vec4(texture(uPicture, uv).rgb * uBias[0].rgb + uBias[1].rgb, 0.0);
}
