#version 410 core
//#include light

// The window with its light normalised; alpha (inside the picture) kept.

out vec4 fragColor;

uniform sampler2D uWindow;
uniform sampler2D uLight; // the two texels of stage_light_params

void main() {
    vec4 c = texelFetch(uWindow, ivec2(gl_FragCoord.xy), 0);
    fragColor = vec4(lightApply(c.rgb, lightUnpack(uLight)), c.a);
}
