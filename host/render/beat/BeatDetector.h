#pragma once
// Finds the beat of a soundtrack: ffmpeg decodes it to mono at 22,050 Hz and RecordingBeats
// turns the samples into a grid with tempo, metre and bar starts.
#include "host/render/beat/BeatTrack.h"
#include "host/render/media/Soundtrack.h"

#include <string>

namespace render {

/// Decodes and analyses the whole soundtrack; false with a message only when it cannot be
/// decoded (music without a pulse comes back with `steady` false and the reason).
/// `metre` 3 or 4 fixes the beats per bar; 0 finds it.
bool detectBeats(const Soundtrack& sound, BeatAnalysis& out, std::string& error, int metre = 0);

/// One line for the user: the tempo found (and its range when it drifts) and the first
/// downbeat at or after the start.
std::string describeBeats(const BeatAnalysis& analysis);

} // namespace render
