#version 410 core

// The untouched input, for the cross-fade with the finished frame.

in vec2 vUV;
out vec4 fragColor;

uniform sampler2D uIn;
uniform vec2 uMaxUV;

void main() {
    fragColor = texture(uIn, clamp(vUV, 0.0, 1.0) * uMaxUV);
}
