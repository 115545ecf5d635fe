#version 410 core

// First half of the guided filter's box means: along rows, the mean of the guide
// colour I, the probability p, I·p and the six distinct terms of I·Iᵀ. Pixels
// outside the grid do not count, so the means stay unbiased at the borders.

layout(location = 0) out vec4 meanIp;   // I.rgb, p
layout(location = 1) out vec4 meanIxp;  // I.rgb · p
layout(location = 2) out vec4 meanIIa;  // rr, rg, rb, gg
layout(location = 3) out vec4 meanIIb;  // gb, bb

uniform sampler2D uGuide;
uniform sampler2D uProb;
uniform int uRadius;

void main() {
    ivec2 size = textureSize(uGuide, 0);
    ivec2 at = ivec2(gl_FragCoord.xy);
    int x0 = max(at.x - uRadius, 0);
    int x1 = min(at.x + uRadius, size.x - 1);
    vec4 s0 = vec4(0.0), s1 = vec4(0.0), s2 = vec4(0.0);
    vec2 s3 = vec2(0.0);
    for (int x = x0; x <= x1; ++x) {
        vec3 i = texelFetch(uGuide, ivec2(x, at.y), 0).rgb;
        float p = texelFetch(uProb, ivec2(x, at.y), 0).r;
        s0 += vec4(i, p);
        s1 += vec4(i * p, 0.0);
        s2 += vec4(i.r * i, i.g * i.g);
        s3 += vec2(i.g * i.b, i.b * i.b);
    }
    float n = float(x1 - x0 + 1);
    meanIp = s0 / n;
    meanIxp = s1 / n;
    meanIIa = s2 / n;
    meanIIb = vec4(s3 / n, 0.0, 0.0);
}
