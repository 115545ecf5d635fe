#pragma once
// The sound under a render: which stream of which file, and how it joins the picture.
#include <string>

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

/// Seconds as ffmpeg's -ss and trims take them, to the microsecond.
std::string ffmpegSeconds(double seconds);

} // namespace render
