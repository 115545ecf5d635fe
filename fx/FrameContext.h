#pragma once
// Everything an effect learns about one frame; built on the stack per frame.
#include <cstdint>

namespace fx {

struct FrameContext {
    uint32_t inputTexture = 0; // host input 0; 0 for a source
    float inputMaxU = 1.0f;    // used width / texture width
    float inputMaxV = 1.0f;
    uint32_t inputWidth = 0;
    uint32_t inputHeight = 0;
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    double time = 0.0; // sum of this instance's frame deltas
    float deltaTime = 1.0f / 60.0f;
    float bpm = 120.0f;
    float barPhase = 0.0f; // position in the 4-beat bar, [0, 1)
    double beats = 0.0;
    bool beatEdge = false;
    bool barEdge = false;
    uint32_t frameIndex = 0;
};

} // namespace fx
