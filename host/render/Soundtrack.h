#pragma once
// The sound under a render: the first audio stream of the input video or of the
// file given with --audio, found with ffprobe, and how it joins the picture.
#include <string>
#include <vector>

namespace render {

struct Soundtrack {
    std::string path; // empty: no sound
    std::string codec;
    double start = 0;    // seconds into the file at which the picture's first frame is shown
    double duration = 0; // seconds of sound from `start` on; 0 when unknown
    int stream = 0;      // which of the file's audio streams (0 = the first)
    int streams = 0;     // how many audio streams the file has
    bool present() const { return !path.empty(); }
};

/// Probes audio stream `stream` (0 = the first) of `path`. False with a message when the file
/// cannot be read or has audio but no such stream; true with `out` left empty when it holds no
/// audio. `alignWithVideo` lines the sound up with the file's own first video frame (sound
/// under a clip) instead of the file's start.
bool probeSoundtrack(const std::string& path, bool alignWithVideo, Soundtrack& out,
                     std::string& error, int stream = 0);

/// The ffmpeg command that decodes the soundtrack from its start as mono 32-bit float
/// samples at `sampleRate` on its output.
std::vector<std::string> soundDecoderArguments(const Soundtrack& sound, int sampleRate);

/// The ffmpeg command that joins a finished video-only MP4 with the soundtrack cut (or padded
/// with silence) to exactly `seconds`, into `file`. AAC that already fits is copied.
std::vector<std::string> muxArguments(const std::string& video, const Soundtrack& sound,
                                      double seconds, double frameSeconds, const std::string& file);

/// Whether the soundtrack goes into the output as it is (AAC, from its start, the render's
/// length to within a frame).
bool copiesSound(const Soundtrack& sound, double seconds, double frameSeconds);

} // namespace render
