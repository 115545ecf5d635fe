#pragma once
// The ffmpeg command that hands the beat tracker the soundtrack's samples.
#include "host/render/media/Soundtrack.h"

#include <string>
#include <vector>

namespace render {

/// The ffmpeg command that decodes the soundtrack from its start as mono 32-bit float
/// samples at `sampleRate` on its output.
std::vector<std::string> soundDecoderArguments(const Soundtrack& sound, int sampleRate);

} // namespace render
