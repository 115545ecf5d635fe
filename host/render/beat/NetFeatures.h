#pragma once
// The beat net's view of a soundtrack: a log-frequency spectrogram with its positive change,
// 272 values a frame at 50 frames a second, from mono samples at 22,050 Hz.
#include <array>
#include <cstddef>
#include <vector>

namespace render {

constexpr int kNetSampleRate = 22050;
constexpr int kNetFrameSize = 1411; // 64 ms
constexpr int kNetHop = 441;        // 20 ms: 50 frames a second
constexpr double kNetFps = double(kNetSampleRate) / kNetHop;
constexpr int kNetBands = 136;
constexpr int kNetFeatures = 2 * kNetBands;

/// The first FFT bin of each triangular band filter plus its weights (each filter sums to 1):
/// 24 bands an octave from 30 Hz to 17 kHz over the bins of a kNetFrameSize transform.
struct BandFilter {
    int firstBin = 0;
    std::vector<float> weights;
};
std::vector<BandFilter> logBandFilters();

/// Frame i is centred on sample i * kNetHop (zeros beyond the ends); there are
/// ceil(samples / kNetHop) frames. Row-major: frame i holds kNetFeatures values, the
/// log10(1 + band magnitude) of each band, then their rise since the previous frame (0 when
/// falling, 0 for the first frame).
std::vector<float> netFeatures(const std::vector<float>& samples);

/// Per frame, the summed rise of the bands centred from `lowHz` to `highHz` (the kick drum
/// below 100 Hz, the snare's crack at 1 to 5 kHz), divided by its 99.5th percentile so that
/// the loud onsets of any mix come out near 1.
std::vector<float> bandRise(const std::vector<float>& features, double lowHz, double highHz);

/// Per frame, the energy of each pitch class (0 = C) in the bands centred from 90 Hz to 2 kHz:
/// the harmony, whose changes mark the bars.
std::vector<std::array<float, 12>> pitchClassEnergy(const std::vector<float>& features);

} // namespace render
