#pragma once
// The beat of a recording: the beat net's activations decoded by the bar-pointer model, for
// bars of 3 and of 4 beats, the likelier kept; then checked for a pulse at all.
#include "host/render/beat/BeatTrack.h"
#include "host/render/media/Soundtrack.h"

#include <string>
#include <vector>

namespace render {

/// The whole soundtrack as mono samples at kNetSampleRate; false with a message when ffmpeg
/// cannot decode it.
bool decodeMono(const Soundtrack& sound, std::vector<float>& samples, std::string& error);

/// The beat grid of mono samples at kNetSampleRate. `metre` 3 or 4 fixes the beats a bar; 0
/// finds it. Music with no pulse comes back with `steady` false and the reason.
BeatAnalysis analyseRecording(const std::vector<float>& samples, int metre = 0);

} // namespace render
