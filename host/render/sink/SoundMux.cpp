/*
 * Builds the ffmpeg argument list that joins a video-only MP4 with a soundtrack. It decides
 * whether the sound stream can be copied as it is or must be re-encoded to fit the picture's
 * length.
 */
#include "host/render/sink/SoundMux.h"

#include <cmath>

namespace render {

// At 25 fps, one frame is 0.04 s. So 10 s of picture accepts an AAC track of 10.03 s that starts
// at 0, but not one of 10.05 s.
bool copiesSound(const Soundtrack& sound, double seconds, double frameSeconds) {
    return sound.codec == "aac" && sound.start == 0 &&
           std::fabs(sound.duration - seconds) <= frameSeconds;
}

std::vector<std::string> muxArguments(const std::string& video, const Soundtrack& sound,
                                      double length, double frameSeconds, const std::string& file) {
    // Because -ss comes before the second -i, it seeks that input to sound.start. The maps take
    // input 0's first video stream and the chosen audio stream of input 1. The video is copied,
    // not re-encoded.
    std::vector<std::string> a = {"ffmpeg",   "-v",       "error",
                                  "-nostdin", "-y",       "-i",
                                  video,      "-ss",      ffmpegSeconds(sound.start),
                                  "-i",       sound.path, "-map",
                                  "0:v:0",    "-map",     "1:a:" + std::to_string(sound.stream),
                                  "-c:v",     "copy"};
    if (copiesSound(sound, length, frameSeconds)) {
        a.insert(a.end(), {"-c:a", "copy"});
    } else {
        // Starts with the first frame (silence first when the sound starts later), then is
        // padded with silence or cut to the picture's length.
        const std::string s = ffmpegSeconds(length);
        // A single length string s is used for both padding and trimming, so the audio ends at
        // exactly the picture's length.
        a.insert(a.end(),
                 {"-af", "aresample=async=1:first_pts=0,apad=whole_dur=" + s + ",atrim=end=" + s,
                  "-c:a", "aac", "-b:a", "192k"});
    }
    a.insert(a.end(), {"-movflags", "+faststart", "-fflags", "+bitexact", "-flags:v", "+bitexact",
                       "-flags:a", "+bitexact", "-map_metadata", "-1", "-f", "mp4", file});
    return a;
}

} // namespace render
