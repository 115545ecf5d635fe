#version 410 core

// Box mean of the guided filter's coefficients along one axis (uStep: (1,0) or (0,1)),
// counting only texels inside the grid.

out vec4 fragColor;

uniform sampler2D uSrc;
uniform ivec2 uStep;
uniform int uRadius;

void main() {
    ivec2 size = textureSize(uSrc, 0);
    ivec2 at = ivec2(gl_FragCoord.xy);
    vec4 sum = vec4(0.0);
    float n = 0.0;
    for (int k = -uRadius; k <= uRadius; ++k) {
        ivec2 t = at + k * uStep;
        if (any(lessThan(t, ivec2(0))) || any(greaterThanEqual(t, size))) continue;
        sum += texelFetch(uSrc, t, 0);
        n += 1.0;
    }
    fragColor = sum / n;
}
