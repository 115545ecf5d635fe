#version 410 core
//#include common
//#include msdf
// The lyric word: MSDF coverage in one colour, faded per copy, cut off right of the wipe.

in vec2 vAtlas;  // atlas texture coordinates
in vec2 vScreen; // 0 to 1 across the output
in vec4 vA;      // x: character index (unused here)
in vec4 vB;      // x: opacity of this copy of the word

uniform vec3 uColor; // straight fill colour
uniform float uWipe; // reveal edge in screen x; fragments right of it are dropped

out vec4 fragColor;

void main() {
    // Coverage first: its screen-space derivatives must not follow a discard.
    float c = msdfCoverage(vAtlas, 0.0) * vB.x;
    if (vScreen.x > uWipe) discard;
    fragColor = vec4(uColor * c, c);
}
