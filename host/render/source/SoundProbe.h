#pragma once
// Finds the sound under a render with ffprobe: the input video's own audio, or the file
// given with --audio.
#include "host/render/media/Soundtrack.h"

#include <string>

namespace render {

/// Probes audio stream `stream` (0 = the first) of `path`. False with a message when the file
/// cannot be read or has audio but no such stream; true with `out` left empty when it holds no
/// audio. `alignWithVideo` lines the sound up with the file's own first video frame (sound
/// under a clip) instead of the file's start.
bool probeSoundtrack(const std::string& path, bool alignWithVideo, Soundtrack& out,
                     std::string& error, int stream = 0);

} // namespace render
