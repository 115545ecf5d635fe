#pragma once
// Joins a finished video with its soundtrack, with ffmpeg.
#include "host/render/media/Soundtrack.h"

#include <string>
#include <vector>

namespace render {

/// The ffmpeg command that joins a finished video-only MP4 with the soundtrack cut (or padded
/// with silence) to exactly `seconds`, into `file`. AAC that already fits is copied.
std::vector<std::string> muxArguments(const std::string& video, const Soundtrack& sound,
                                      double seconds, double frameSeconds, const std::string& file);

/// Whether the soundtrack goes into the output as it is (AAC, from its start, the render's
/// length to within a frame).
bool copiesSound(const Soundtrack& sound, double seconds, double frameSeconds);

} // namespace render
