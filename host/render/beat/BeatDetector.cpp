/*
 * Decodes a soundtrack to mono samples and hands them to analyseRecording. It refuses early when
 * no built-in beat-net weights are available. describeBeats turns the result into one line for the
 * user.
 */
#include "host/render/beat/BeatDetector.h"

#include "host/render/beat/BeatNet.h"
#include "host/render/beat/RecordingBeats.h"

#include <cstdio>
#include <vector>

namespace render {

bool detectBeats(const Soundtrack& sound, BeatAnalysis& out, std::string& error, int metre) {
    if (builtInBeatNets().empty()) {
        error = "the built-in beat-net weights are damaged";
        return false;
    }
    std::vector<float> samples;
    if (!decodeMono(sound, samples, error)) return false;
    out = analyseRecording(samples, metre);
    return true;
}

std::string describeBeats(const BeatAnalysis& a) {
    char text[240];
    const int n = std::snprintf(text, sizeof text, "beat: %.1f bpm", a.tempo);
    // A live recording drifts: say how far, when it is more than a hair.
    int m = n;
    // The range is shown only beyond a 2% spread; each later piece is written after the characters
    // already written.
    if (a.fastest > a.slowest * 1.02)
        m += std::snprintf(text + n, sizeof text - size_t(n), " (%.1f to %.1f)", a.slowest,
                           a.fastest);
    std::snprintf(text + m, sizeof text - size_t(m),
                  ", %d beats a bar, first downbeat at %.3f s, confidence %.2f",
                  a.track.beatsPerBar, firstDownbeatAfter(a.track, a.musicStart), a.regularity);
    return text;
}

} // namespace render
