/*
 * Builds the ffmpeg argument list that decodes one audio stream of a soundtrack, from its start
 * offset, to mono 32-bit little-endian floats on standard output.
 */
#include "host/render/beat/SoundDecoder.h"

namespace render {

std::vector<std::string> soundDecoderArguments(const Soundtrack& sound, int sampleRate) {
    return {"ffmpeg", "-v",
            "error",  "-nostdin",
            "-ss",    ffmpegSeconds(sound.start),
            "-i",     sound.path,
            "-map",   "0:a:" + std::to_string(sound.stream),
            "-ac",    "1",
            "-ar",    std::to_string(sampleRate),
            "-f",     "f32le",
            "-"};
}

} // namespace render
