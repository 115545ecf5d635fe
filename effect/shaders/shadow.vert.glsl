#version 410 core
//#include tables

// The floor shadow falls only below the floor line, and not further below it than
// 0.9 of the laid-down height: this quad covers that band and nothing else, so the
// shadow's taps are paid only where it can fall. The floor line comes from the 1x1
// estimate on the GPU; nothing is read back.

out vec2 vUV;
flat out float vFloorY;

uniform sampler2D uFeet;  // 1x1 floor estimate: r floor line, g confidence
uniform int uAutoFloor;   // 1 when the estimate was made this frame
uniform float uFloorY;    // "Floor Y", used when the estimate is absent or unsure
uniform float uShSlope;   // vertical compression of the laid-down silhouette

float floorLine() {
    if (uAutoFloor == 1) {
        vec4 estimate = texelFetch(uFeet, ivec2(0, 0), 0);
        if (estimate.g > 0.5) return estimate.r;
    }
    return uFloorY;
}

void main() {
    float top = floorLine();
    float bottom = top - 0.9 * max(uShSlope, 0.02);
    // Strip vertices 0..3: (0,bottom) (1,bottom) (0,top) (1,top), clamped to the picture.
    vec2 p = vec2(float(gl_VertexID & 1), (gl_VertexID & 2) != 0 ? top : bottom);
    p.y = clamp(p.y, 0.0, 1.0);
    vUV = p;
    vFloorY = top;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
