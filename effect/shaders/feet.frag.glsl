#version 410 core
//#include tables

// The floor estimate (r) and its confidence (g): the lowest subject point over all
// columns, eased toward while confident and close, taken at once otherwise.

out vec4 fragColor;

uniform sampler2D uCols;   // FLOOR_COLUMNS x 1: lowest subject point per column, 9 for none
uniform sampler2D uPrev;   // 1x1: the previous estimate
uniform float uEase;       // fraction of the way to a new detection this frame

void main() {
    float lo = 9.0;
    for (int i = 0; i < FLOOR_COLUMNS; ++i) lo = min(lo, texelFetch(uCols, ivec2(i, 0), 0).r);
    vec4 p = texelFetch(uPrev, ivec2(0, 0), 0);

    if (lo > 2.0) {
        // Nothing found: keep the estimate, lose confidence.
        fragColor = vec4(p.r, max(0.0, p.g - 0.1), 0.0, 1.0);
        return;
    }
    float y = lo;
    if (p.g > 0.5 && abs(p.r - lo) < 0.15) y = p.r + (lo - p.r) * uEase;
    fragColor = vec4(y, min(1.0, p.g + 0.5), 0.0, 1.0);
}
