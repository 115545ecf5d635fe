#version 410 core

// The matte of the tiles that are surely out (0) or surely in (1): that value as it is.

out vec4 fragColor;

uniform float uWant;

void main() {
    fragColor = vec4(uWant, 0.0, 0.0, 1.0);
}
