#pragma once
// Everything an effect learns about one frame; built on the stack per frame.
#include <cstdint>

namespace fx {

struct FrameContext {
    uint32_t inputTexture = 0; // host input 0; 0 for a source
    float inputMaxU = 1.0f;    // used width / texture width
    float inputMaxV = 1.0f;
    int32_t inputWidth = 0; // used size in texels
    int32_t inputHeight = 0;
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    float deltaTime = 1.0f / 60.0f;
    double beats = 0.0; // beat position: free-running at the tempo, or from a moving host bar phase
    int beatsPerBar = 4; // 3 or 4: the length of the host's bars
    double bars = 0.0;   // bar position: beats / 4 when free-running, else the host's bars
};

} // namespace fx
