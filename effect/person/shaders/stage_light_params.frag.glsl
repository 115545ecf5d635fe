#version 410 core
//#include light

// The window's light normalisation, packed into two texels (see the `light` chunk).

out vec4 fragColor;

uniform sampler2D uWindow;

void main() {
    fragColor = lightPack(lightOf(uWindow), int(gl_FragCoord.x));
}
