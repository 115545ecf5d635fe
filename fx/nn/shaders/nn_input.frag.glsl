#version 410 core
//#include nn
// The caller's picture (row 0 = bottom) into the first map (row 0 = top), RGB only.
uniform sampler2D uPicture;
uniform ivec2 uOutSize;
layout(location = 0) out vec4 out0;

void main() {
    vec2 p = gl_FragCoord.xy;
    vec2 uv = vec2(p.x, float(uOutSize.y) - p.y) / vec2(uOutSize);
    out0 = vec4(texture(uPicture, uv).rgb, 0.0);
}
