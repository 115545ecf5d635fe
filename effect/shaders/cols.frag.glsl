#version 410 core
//#include common

// One fragment per column of a 96x1 target: the height of the lowest place in the
// column's lower 85 % where two consecutive samples are inside the subject, else 9.

out vec4 fragColor;

uniform sampler2D uIn;
uniform vec2 uMaxUV;
uniform int uMatte;
uniform float uThr;
uniform float uSoft;

const int kSamples = 160;
const float kReach = 0.85;

void main() {
    float x = (floor(gl_FragCoord.x) + 0.5) / 96.0;
    float found = 9.0;
    float prev = 0.0;
    for (int j = 0; j < kSamples; ++j) {
        float y = (float(j) + 0.5) / float(kSamples) * kReach;
        float m = matteOf(textureLod(uIn, vec2(x, y) * uMaxUV, 0.0), uMatte, uThr, uSoft);
        if (m > 0.5 && prev > 0.5) {
            found = y - kReach / float(kSamples);  // the lower sample of the pair
            break;
        }
        prev = m;
    }
    fragColor = vec4(found, 0.0, 0.0, 1.0);
}
