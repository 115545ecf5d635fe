#version 410 core

// For each tile of uTile × uTile guide texels, whether the matte over it is surely 0,
// surely 1 or near an edge. A pixel's bilinear tap of the coefficients reaches the guide
// texels next to its own, so a tile depends on its texels and a ring of one around them.
// For any colour I in [0,1]³ a·I + b lies in [b + Σmin(a,0), b + Σmax(a,0)] and a bilinear
// mix stays within its texels' bounds: when all of it clamps to within uTolerance of 0
// (or of 1) the matte there is 0 (or 1) whatever the pixels' colours.

out vec4 fragColor;  // r: 0 surely out, 1 surely in, 0.5 near an edge

uniform sampler2D uCoeffs;  // a.rgb, b on the guide grid
uniform int uTile;
uniform float uTolerance;

void main() {
    ivec2 size = textureSize(uCoeffs, 0);
    ivec2 first = max(ivec2(gl_FragCoord.xy) * uTile - 1, ivec2(0));
    ivec2 last = min(ivec2(gl_FragCoord.xy) * uTile + uTile, size - 1);
    float lo = 1e30, hi = -1e30;
    for (int y = first.y; y <= last.y; ++y) {
        for (int x = first.x; x <= last.x; ++x) {
            vec4 ab = texelFetch(uCoeffs, ivec2(x, y), 0);
            lo = min(lo, ab.a + dot(min(ab.rgb, 0.0), vec3(1.0)));
            hi = max(hi, ab.a + dot(max(ab.rgb, 0.0), vec3(1.0)));
        }
    }
    float zone = hi <= uTolerance ? 0.0 : (lo >= 1.0 - uTolerance ? 1.0 : 0.5);
    fragColor = vec4(zone, 0.0, 0.0, 1.0);
}
