#pragma once
// Word steps counted on the beat: which step a beat position falls in, and which steps show a
// word under "Word Gaps". The effect's sequencer steps by it, and a host that drives the plug-in
// (the render tool) uses the same arithmetic to know ahead on which frame a step starts.
#include <cstdint>

namespace fx {

/// "Change Every" option indices.
enum ChangeEvery : int {
    kEveryBeat,
    kEveryTwoBeats,
    kEveryBar,
    kEveryTwoBars,
    kChangeEveryCount,
};

/// Beats per step for a "Change Every" option index; 1 for an unknown index.
int beatsPerStep(int changeEvery);

/// Step that a beat position falls in, counting `nextCount` extra steps; wraps like int32. With
/// bars of other than 4 beats the "Bar" options step by the bar position `bars` instead.
int32_t stepAt(double beats, int changeEvery, double nextCount, int beatsPerBar = 4,
               double bars = 0.0);

/// t minus floor(t), kept below 1 where single precision would round up to 1.
float fractUnit(float t);

/// Pseudo-random value in [0, 1) fixed for a step; a step shows a word when the gaps are not
/// greater.
float stepWordHash(int32_t step);

} // namespace fx
