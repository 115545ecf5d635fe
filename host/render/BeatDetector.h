#pragma once
// Finds the beat of a soundtrack: ffmpeg decodes it, aubio's beat tracker marks
// the beats, and BeatTrack turns them into a grid with tempo and downbeat.
#include "host/render/BeatTrack.h"
#include "host/render/Soundtrack.h"

#include <string>

namespace render {

/// Decodes and analyses the whole soundtrack; false with a message only when it cannot be
/// decoded (music without a steady beat comes back with `steady` false and the reason).
bool detectBeats(const Soundtrack& sound, BeatAnalysis& out, std::string& error);

/// One line for the user: the tempo found (and its range when it drifts) and the first
/// downbeat at or after the start.
std::string describeBeats(const BeatAnalysis& analysis);

} // namespace render
