#version 410 core

// One quad per tile of the zone grid, kept where the tile's zone is uWant (0 surely out,
// 0.5 near an edge, 1 surely in); the others collapse to a point outside the frame, so
// their pixels are never rasterised by this draw.

uniform sampler2D uZone;
uniform float uWant;
uniform vec2 uTileUV;  // a tile's size in texture coordinates of the matte

const vec2 kCorners[6] =
    vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0), vec2(1.0, 0.0), vec2(1.0, 1.0),
            vec2(0.0, 1.0));

void main() {
    ivec2 size = textureSize(uZone, 0);
    int tile = gl_VertexID / 6;
    ivec2 at = ivec2(tile % size.x, tile / size.x);
    float zone = texelFetch(uZone, at, 0).r;
    vec2 uv = min((vec2(at) + kCorners[gl_VertexID % 6]) * uTileUV, vec2(1.0));
    bool kept = abs(zone - uWant) < 0.25;
    gl_Position = kept ? vec4(uv * 2.0 - 1.0, 0.0, 1.0) : vec4(-2.0, -2.0, 0.0, 1.0);
}
