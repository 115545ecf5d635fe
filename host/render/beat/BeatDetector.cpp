#include "host/render/beat/BeatDetector.h"

#include "host/render/beat/BeatGrid.h"
#include "host/render/beat/SoundDecoder.h"
#include "host/render/run/Process.h"

#include <aubio/aubio.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace render {
namespace {

// Every soundtrack is decoded to this one format first, so its container, rate and channels
// change nothing; 11 kHz of bandwidth holds every onset and chord a beat is heard in.
constexpr int kSampleRate = 22050;
constexpr uint_t kWindow = 1024, kHop = 256; // 46 ms windows every 11.6 ms
constexpr int kFineHop = 128;                // 5.8 ms, to place each beat on its onset
constexpr double kLowBandHz = 150.0;
constexpr uint_t kChromaWindow = 4096; // 5.4 Hz bins: a semitone apart from 90 Hz up
constexpr double kChromaLowHz = 90.0, kChromaHighHz = 2000.0;
constexpr double kLogGain = 1000.0; // log(1 + g |X|): quiet partials count, loud ones do not swamp

// aubio's phase vocoder and onset functions with their buffers, released together.
struct SpectralTools {
    aubio_pvoc_t* pvoc = new_aubio_pvoc(kWindow, kHop);
    aubio_pvoc_t* chromaPvoc = new_aubio_pvoc(kChromaWindow, kHop);
    cvec_t* chromaSpectrum = new_cvec(kChromaWindow);
    aubio_specdesc_t* complexOnsets = new_aubio_specdesc("complex", kWindow);
    aubio_specdesc_t* fluxOnsets = new_aubio_specdesc("specflux", kWindow);
    fvec_t* in = new_fvec(kHop);
    cvec_t* spectrum = new_cvec(kWindow);
    fvec_t* out = new_fvec(1);
    SpectralTools() = default;
    SpectralTools(const SpectralTools&) = delete;
    SpectralTools& operator=(const SpectralTools&) = delete;
    ~SpectralTools() {
        if (pvoc) del_aubio_pvoc(pvoc);
        if (chromaPvoc) del_aubio_pvoc(chromaPvoc);
        if (chromaSpectrum) del_cvec(chromaSpectrum);
        if (complexOnsets) del_aubio_specdesc(complexOnsets);
        if (fluxOnsets) del_aubio_specdesc(fluxOnsets);
        if (in) del_fvec(in);
        if (spectrum) del_cvec(spectrum);
        if (out) del_fvec(out);
    }
    bool valid() const {
        return pvoc && chromaPvoc && chromaSpectrum && complexOnsets && fluxOnsets && in &&
               spectrum && out;
    }
};

// The onset functions of one hop before they are combined.
struct RawOnsets {
    std::vector<float> complexOnset, flux, logFlux, lowFlux;
};

// Pitch class (0 = C) of each spectrum bin, -1 outside the range the harmony is read in.
std::vector<int> pitchClassOfBins() {
    std::vector<int> pc(kChromaWindow / 2 + 1, -1);
    for (size_t k = 1; k < pc.size(); ++k) {
        const double hz = double(k) * kSampleRate / kChromaWindow;
        if (hz < kChromaLowHz || hz > kChromaHighHz) continue;
        const long semitone = std::lround(12.0 * std::log2(hz / 440.0)) + 9;
        pc[k] = int(((semitone % 12) + 12) % 12);
    }
    return pc;
}

void analyseHop(SpectralTools& tools, const std::vector<int>& pitchClass,
                std::vector<float>& lastLog, RawOnsets& raw, MusicFeatures& f) {
    aubio_pvoc_do(tools.pvoc, tools.in, tools.spectrum);
    aubio_specdesc_do(tools.complexOnsets, tools.spectrum, tools.out);
    raw.complexOnset.push_back(tools.out->data[0]);
    aubio_specdesc_do(tools.fluxOnsets, tools.spectrum, tools.out);
    raw.flux.push_back(tools.out->data[0]);
    double all = 0, low = 0;
    std::array<float, 12> chroma{};
    for (uint_t k = 0; k < tools.spectrum->length; ++k) {
        const float magnitude = tools.spectrum->norm[k];
        const float level = std::log1p(float(kLogGain) * magnitude);
        const float rise = std::max(0.0f, level - lastLog[k]);
        lastLog[k] = level;
        all += rise;
        if (double(k) * kSampleRate / kWindow <= kLowBandHz) low += rise;
    }
    aubio_pvoc_do(tools.chromaPvoc, tools.in, tools.chromaSpectrum);
    for (uint_t k = 0; k < tools.chromaSpectrum->length; ++k)
        if (pitchClass[k] >= 0)
            chroma[size_t(pitchClass[k])] +=
                tools.chromaSpectrum->norm[k] * tools.chromaSpectrum->norm[k];
    raw.logFlux.push_back(float(all));
    raw.lowFlux.push_back(float(low));
    f.chroma.push_back(chroma);
    double energy = 0;
    for (uint_t i = 0; i < kHop; ++i)
        energy += double(tools.in->data[i]) * tools.in->data[i];
    f.level.push_back(float(std::sqrt(energy / kHop)));
}

// Each function divided by its standard deviation, so none outweighs the others by its scale.
std::vector<float> scaled(const std::vector<float>& v) {
    double sum = 0, squares = 0;
    for (float x : v) {
        sum += x;
        squares += double(x) * x;
    }
    const double n = double(std::max<size_t>(1, v.size()));
    const double sd = std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n)));
    std::vector<float> out(v.size(), 0.0f);
    if (sd > 0)
        for (size_t i = 0; i < v.size(); ++i)
            out[i] = float(v[i] / sd);
    return out;
}

void combineOnsets(const RawOnsets& raw, MusicFeatures& f) {
    const std::vector<float> c = scaled(raw.complexOnset), s = scaled(raw.flux),
                             l = scaled(raw.logFlux), b = scaled(raw.lowFlux);
    f.onset.resize(c.size());
    for (size_t i = 0; i < c.size(); ++i)
        f.onset[i] = (c[i] + s[i] + l[i]) / 3.0f + b[i];
    f.low = b;
}

} // namespace

bool detectBeats(const Soundtrack& sound, BeatAnalysis& out, std::string& error, int metre) {
    SpectralTools tools;
    if (!tools.valid()) {
        error = "cannot start aubio's onset functions";
        return false;
    }
    ChildProcess decoder;
    if (!decoder.start(soundDecoderArguments(sound, kSampleRate), ChildProcess::Pipe::ReadItsOutput,
                       error))
        return false;
    OnsetAnalyser fine(kSampleRate, kFineHop);
    MusicFeatures features;
    features.hopSeconds = double(kHop) / kSampleRate;
    RawOnsets raw;
    const std::vector<int> pitchClass = pitchClassOfBins();
    std::vector<float> lastLog(kWindow / 2 + 1, 0.0f), samples(kHop);
    while (decoder.readExactly(reinterpret_cast<uint8_t*>(samples.data()),
                               samples.size() * sizeof(float))) {
        fine.add(samples.data(), samples.size());
        for (uint_t i = 0; i < kHop; ++i)
            tools.in->data[i] = samples[i];
        analyseHop(tools, pitchClass, lastLog, raw, features);
    }
    if (!decoder.finish()) {
        error = "ffmpeg could not decode the sound of '" + sound.path + "'";
        return false;
    }
    combineOnsets(raw, features);
    out = analyseMusic(features, fine.envelopes(), metre);
    return true;
}

std::string describeBeats(const BeatAnalysis& a) {
    char text[240];
    const int n = std::snprintf(text, sizeof text, "beat: %.1f bpm", a.tempo);
    // A live recording drifts: say how far, when it is more than a hair.
    int m = n;
    if (a.fastest > a.slowest * 1.02)
        m += std::snprintf(text + n, sizeof text - size_t(n), " (%.1f to %.1f)", a.slowest,
                           a.fastest);
    std::snprintf(text + m, sizeof text - size_t(m),
                  ", %d beats a bar, first downbeat at %.3f s, confidence %.2f",
                  a.track.beatsPerBar, firstDownbeatAfter(a.track, a.musicStart), a.regularity);
    return text;
}

} // namespace render
