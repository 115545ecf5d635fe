#version 410 core
//#include common
//#include tables
//#include input

// One fragment per column of a FLOOR_COLUMNS x 1 target: the height of the lowest place
// in the column's lower 85 % where two consecutive samples are inside the subject, else 9.

out vec4 fragColor;

const int kSamples = 160;
const float kReach = 0.85;

void main() {
    float x = (floor(gl_FragCoord.x) + 0.5) / float(FLOOR_COLUMNS);
    float found = 9.0;
    float prev = 0.0;
    for (int j = 0; j < kSamples; ++j) {
        float y = (float(j) + 0.5) / float(kSamples) * kReach;
        vec2 p = vec2(x, y);
        float m = keyMatte(textureLod(uIn, p * uMaxUV, 0.0), p);
        if (m > 0.5 && prev > 0.5) {
            found = y - kReach / float(kSamples);  // the lower sample of the pair
            break;
        }
        prev = m;
    }
    fragColor = vec4(found, 0.0, 0.0, 1.0);
}
