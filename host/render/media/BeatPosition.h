#pragma once
// What a host sends the plug-in about the beat before a frame.

namespace render {

struct BeatPosition {
    double bpm = 0;
    float barPhase = 0; // [0, 1) in the bar
};

} // namespace render
