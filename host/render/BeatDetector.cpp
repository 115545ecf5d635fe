/*
 * Decodes a soundtrack in an ffmpeg child process as a stream of floats at 44100 Hz and hands each
 * block of 512 samples to two analysers: an onset analyser and aubio's tempo tracker, whose
 * reported beat times are collected. When the decoder has finished cleanly, analyseBeats turns
 * those raw beat times and the onset envelopes into a BeatAnalysis. describeBeats formats such an
 * analysis as one line of text.
 */
#include "host/render/BeatDetector.h"

#include "host/render/Process.h"

#include <aubio/aubio.h>

#include <cstdio>
#include <vector>

namespace render {
namespace {

constexpr int kSampleRate = 44100;
constexpr uint_t kWindow = 1024, kHop = 512; // aubio's own defaults for tempo tracking
constexpr int kOnsetHop = 256;               // finer, to place each beat on its onset

// aubio's tracker and its two buffers, released together.
struct Tracker {
    // The three members are created at construction. valid() reports whether all of them were
    // allocated, and the destructor frees only those that were.
    aubio_tempo_t* tempo = new_aubio_tempo("default", kWindow, kHop, kSampleRate);
    fvec_t* in = new_fvec(kHop);
    fvec_t* out = new_fvec(1);
    Tracker() = default;
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;
    ~Tracker() {
        if (tempo) del_aubio_tempo(tempo);
        if (in) del_fvec(in);
        if (out) del_fvec(out);
    }
    bool valid() const { return tempo && in && out; }
};

} // namespace

bool detectBeats(const Soundtrack& sound, BeatAnalysis& out, std::string& error) {
    Tracker tracker;
    if (!tracker.valid()) {
        error = "cannot start aubio's beat tracker";
        return false;
    }
    ChildProcess decoder;
    if (!decoder.start(soundDecoderArguments(sound, kSampleRate), ChildProcess::Pipe::ReadItsOutput,
                       error))
        return false;
    OnsetAnalyser onsets(kSampleRate, kOnsetHop);
    std::vector<float> samples(kHop);
    std::vector<double> raw;
    // The loop runs for as long as a full block of kHop floats arrives from the decoder.
    while (decoder.readExactly(reinterpret_cast<uint8_t*>(samples.data()),
                               samples.size() * sizeof(float))) {
        onsets.add(samples.data(), samples.size());
        for (uint_t i = 0; i < kHop; ++i)
            tracker.in->data[i] = samples[i];
        aubio_tempo_do(tracker.tempo, tracker.in, tracker.out);
        // A nonzero first output value marks a beat in this block; the tracker supplies its time
        // in seconds.
        if (tracker.out->data[0] != 0) raw.push_back(aubio_tempo_get_last_s(tracker.tempo));
    }
    if (!decoder.finish()) {
        error = "ffmpeg could not decode the sound of '" + sound.path + "'";
        return false;
    }
    out = analyseBeats(raw, onsets.envelopes());
    return true;
}

std::string describeBeats(const BeatAnalysis& a) {
    char text[200];
    const int n = std::snprintf(text, sizeof text, "beat: %.1f bpm", a.tempo);
    // A live recording drifts: say how far, when it is more than a hair.
    int m = n;
    // A range is shown only when the fastest tempo is more than 2% above the slowest. For a
    // slowest of 120 the cut-off is 122.4, so 122.5 prints a range and 122 does not.
    if (a.fastest > a.slowest * 1.02)
        m += std::snprintf(text + n, sizeof text - size_t(n), " (%.1f to %.1f)", a.slowest,
                           a.fastest);
    std::snprintf(text + m, sizeof text - size_t(m), ", first downbeat at %.3f s",
                  firstDownbeatAfter(a.track, 0.0));
    return text;
}

} // namespace render
