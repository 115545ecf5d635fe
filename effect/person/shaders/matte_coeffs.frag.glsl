#version 410 core

// Second half of the box means (along columns), then the guided filter's local
// linear model p ≈ a·I + b: a = (Σ + εE)⁻¹ cov(I, p), b = mean p − a·mean I.

out vec4 fragColor;  // a.rgb, b

uniform sampler2D uMeanIp;
uniform sampler2D uMeanIxp;
uniform sampler2D uMeanIIa;
uniform sampler2D uMeanIIb;
uniform int uRadius;
uniform float uEpsilon;

void main() {
    ivec2 size = textureSize(uMeanIp, 0);
    ivec2 at = ivec2(gl_FragCoord.xy);
    int y0 = max(at.y - uRadius, 0);
    int y1 = min(at.y + uRadius, size.y - 1);
    vec4 s0 = vec4(0.0), s1 = vec4(0.0), s2 = vec4(0.0), s3 = vec4(0.0);
    for (int y = y0; y <= y1; ++y) {
        ivec2 t = ivec2(at.x, y);
        s0 += texelFetch(uMeanIp, t, 0);
        s1 += texelFetch(uMeanIxp, t, 0);
        s2 += texelFetch(uMeanIIa, t, 0);
        s3 += texelFetch(uMeanIIb, t, 0);
    }
    float n = float(y1 - y0 + 1);
    s0 /= n;
    s1 /= n;
    s2 /= n;
    s3 /= n;

    vec3 mI = s0.rgb;
    float mp = s0.a;
    vec3 covIp = s1.rgb - mI * mp;
    float rr = s2.x - mI.r * mI.r + uEpsilon;
    float rg = s2.y - mI.r * mI.g;
    float rb = s2.z - mI.r * mI.b;
    float gg = s2.w - mI.g * mI.g + uEpsilon;
    float gb = s3.x - mI.g * mI.b;
    float bb = s3.y - mI.b * mI.b + uEpsilon;
    mat3 sigma = mat3(rr, rg, rb, rg, gg, gb, rb, gb, bb);
    vec3 a = inverse(sigma) * covIp;
    fragColor = vec4(a, mp - dot(a, mI));
}
