/*
 * Turns mono samples into the beat net's features. Each frame is Hann-windowed and transformed,
 * two frames to one complex FFT. Its magnitudes are folded by triangular log-spaced band filters
 * into log10(1 + magnitude), and each band's positive rise since the previous frame follows.
 * logBandFilters maps a 24-per-octave grid of frequencies to unique FFT bins and builds one
 * triangle per three neighbouring bins. bandCentres gives each of those filters a frequency, which
 * bandRise and pitchClassEnergy use to pick columns out of a finished feature array laid out as
 * netFeatures writes it.
 */
#include "host/render/beat/NetFeatures.h"

#include <kiss_fft.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace render {
namespace {

// 1411 / 2 = 705 bins, 0 to 704; the mirrored upper half of the spectrum is never read.
constexpr int kBins = kNetFrameSize / 2; // the bins the filters read: DC up to just below Nyquist
constexpr double kBandsPerOctave = 24, kLowestHz = 30, kHighestHz = 17000, kReferenceHz = 440;

// Centre frequencies of the log-spaced bands, on the semitone/24 grid anchored at 440 Hz.
std::vector<double> bandFrequencies() {
    // Steps are 24ths of an octave from 440 Hz; floor and ceil may take one step past 30 Hz or 17
    // kHz, which the range check in the loop then drops.
    const double left = std::floor(std::log2(kLowestHz / kReferenceHz) * kBandsPerOctave);
    const double right = std::ceil(std::log2(kHighestHz / kReferenceHz) * kBandsPerOctave);
    std::vector<double> f;
    for (double k = left; k < right; ++k) {
        const double hz = kReferenceHz * std::pow(2.0, k / kBandsPerOctave);
        if (hz >= kLowestHz && hz <= kHighestHz) f.push_back(hz);
    }
    return f;
}

// Each frequency moved to its nearest bin, duplicates dropped: low bands share bins.
std::vector<int> uniqueNearestBins(const std::vector<double>& hz) {
    // binHz is 22050 / 1410, about 15.6 Hz. Example: 30 Hz gives ceil(1.92) = 2, between 15.6 and
    // 31.3 Hz, nearer 31.3, so bin 2. The clamp keeps above - 1 a valid bin.
    const double binHz = kNetSampleRate / (2.0 * kBins);
    std::vector<int> bins;
    for (double f : hz) {
        const int above = std::clamp(int(std::ceil(f / binHz)), 1, kBins - 1);
        const double lower = (above - 1) * binHz, upper = above * binHz;
        bins.push_back(f - lower < upper - f ? above - 1 : above);
    }
    std::sort(bins.begin(), bins.end());
    bins.erase(std::unique(bins.begin(), bins.end()), bins.end());
    return bins;
}

// Dividing by kNetFrameSize - 1 makes the first and last weights 0.
std::vector<float> hannWindow() {
    std::vector<float> w(kNetFrameSize);
    for (int n = 0; n < kNetFrameSize; ++n)
        w[size_t(n)] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * n / (kNetFrameSize - 1)));
    return w;
}

struct FftFree {
    void operator()(kiss_fft_state* cfg) const { kiss_fft_free(cfg); }
};

} // namespace

// Each triangle starts, peaks and ends at three consecutive unique bins, so n bins give n - 2
// overlapping filters. Example: bins 10, 12, 15 give raw weights 0, 0.5, 1, 0.67, 0.33 for bins 10
// to 14; they sum to 2.5, so the stored weights are 0, 0.2, 0.4, 0.27, 0.13.
std::vector<BandFilter> logBandFilters() {
    const std::vector<int> bins = uniqueNearestBins(bandFrequencies());
    std::vector<BandFilter> filters;
    for (size_t b = 0; b + 2 < bins.size(); ++b) {
        int start = bins[b], centre = bins[b + 1], stop = bins[b + 2];
        if (stop - start < 2) centre = start, stop = start + 1; // too narrow: one bin
        BandFilter f{start, std::vector<float>(size_t(stop - start))};
        for (int k = start; k < centre; ++k)
            f.weights[size_t(k - start)] = float(double(k - start) / (centre - start));
        for (int k = centre; k < stop; ++k)
            f.weights[size_t(k - start)] = float(1.0 - double(k - centre) / (stop - centre));
        double sum = 0;
        for (float w : f.weights)
            sum += w;
        for (float& w : f.weights)
            w = float(w / sum);
        filters.push_back(std::move(f));
    }
    return filters;
}

std::vector<float> netFeatures(const std::vector<float>& samples) {
    // 1000 samples give 3 frames; no samples give no frames and an empty result.
    const size_t frames = (samples.size() + kNetHop - 1) / kNetHop;
    const std::vector<BandFilter> filters = logBandFilters();
    const std::vector<float> window = hannWindow();
    std::unique_ptr<kiss_fft_state, FftFree> fft(
        kiss_fft_alloc(kNetFrameSize, 0, nullptr, nullptr));
    std::vector<kiss_fft_cpx> in(kNetFrameSize), out(kNetFrameSize);
    std::vector<float> features(frames * kNetFeatures, 0.0f), magnitude[2];
    magnitude[0].resize(kBins);
    magnitude[1].resize(kBins);
    const auto sampleAt = [&](long i) {
        return i >= 0 && size_t(i) < samples.size() ? samples[size_t(i)] : 0.0f;
    };
    // Two real frames per complex transform: frame a in the real part, frame a + 1 in the
    // imaginary part, separated again by the symmetry of real spectra.
    for (size_t a = 0; a < frames; a += 2) {
        for (int n = 0; n < kNetFrameSize; ++n) {
            // Frame a starts 705 samples before sample a * kNetHop, so it is centred there;
            // samples outside the input read as 0. The imaginary part holds the frame one hop
            // later.
            const long at = long(a) * kNetHop - kNetFrameSize / 2 + n;
            in[size_t(n)].r = sampleAt(at) * window[size_t(n)];
            in[size_t(n)].i = sampleAt(at + kNetHop) * window[size_t(n)];
        }
        kiss_fft(fft.get(), in.data(), out.data());
        // With Z the transform of x + iy, x's spectrum is (Z[k] + conj(Z[N - k])) / 2 and y's is
        // (Z[k] - conj(Z[N - k])) / 2i; the modulo maps k = 0 to bin 0. With an odd frame count
        // the last second frame is not stored.
        for (int k = 0; k < kBins; ++k) {
            const kiss_fft_cpx x = out[size_t(k)],
                               y = out[size_t((kNetFrameSize - k) % kNetFrameSize)];
            magnitude[0][size_t(k)] = 0.5f * std::hypot(x.r + y.r, x.i - y.i);
            magnitude[1][size_t(k)] = 0.5f * std::hypot(x.i + y.i, y.r - x.r);
        }
        for (size_t j = 0; j < 2 && a + j < frames; ++j) {
            float* row = &features[(a + j) * kNetFeatures];
            for (size_t b = 0; b < filters.size(); ++b) {
                float sum = 0;
                for (size_t w = 0; w < filters[b].weights.size(); ++w)
                    sum += filters[b].weights[w] * magnitude[j][size_t(filters[b].firstBin) + w];
                row[b] = std::log10(1.0f + sum);
            }
        }
    }
    // Frame 0's rise stays at its initial 0; row[b - kNetFeatures] is band b of the previous
    // frame. A band going from 0.3 to 0.5 rises 0.2; from 0.5 to 0.3 it gives 0.
    for (size_t i = 1; i < frames; ++i)
        for (int b = 0; b < kNetBands; ++b) {
            float* row = &features[i * kNetFeatures];
            row[kNetBands + b] = std::max(0.0f, row[b] - row[b - kNetFeatures]);
        }
    return features;
}

// The weighted mean frequency of each band.
std::vector<double> bandCentres() {
    const double binHz = kNetSampleRate / (2.0 * kBins);
    std::vector<double> centres;
    for (const BandFilter& f : logBandFilters()) {
        double centre = 0;
        for (size_t w = 0; w < f.weights.size(); ++w)
            centre += f.weights[w] * (f.firstBin + double(w)) * binHz;
        centres.push_back(centre);
    }
    return centres;
}

std::vector<float> bandRise(const std::vector<float>& features, double lowHz, double highHz) {
    const std::vector<double> centres = bandCentres();
    std::vector<size_t> bands;
    for (size_t b = 0; b < centres.size(); ++b)
        if (centres[b] >= lowHz && centres[b] < highHz) bands.push_back(b);
    const size_t frames = features.size() / kNetFeatures;
    std::vector<float> rise(frames, 0.0f);
    for (size_t f = 0; f < frames; ++f)
        for (size_t b : bands)
            rise[f] += features[f * kNetFeatures + kNetBands + b];
    if (frames == 0) return rise;
    std::vector<float> sorted(rise);
    // The percentile is taken on a copy, as nth_element reorders it: 1000 frames pick index 994. A
    // percentile of 0 leaves the values unscaled; the return above keeps frames - 1 from wrapping.
    const size_t at = size_t(0.995 * double(frames - 1));
    std::nth_element(sorted.begin(), sorted.begin() + long(at), sorted.end());
    if (sorted[at] > 0)
        for (float& v : rise)
            v /= sorted[at];
    return rise;
}

std::vector<std::array<float, 12>> pitchClassEnergy(const std::vector<float>& features) {
    constexpr double kLowestHz = 90, kHighestHz = 2000;
    const std::vector<double> centres = bandCentres();
    std::vector<int> pitchClass(centres.size(), -1);
    for (size_t b = 0; b < centres.size(); ++b)
        if (centres[b] > kLowestHz && centres[b] < kHighestHz)
            pitchClass[b] = int(((std::lround(12 * std::log2(centres[b] / 440.0)) % 12) + 12) % 12);
    const size_t frames = features.size() / kNetFeatures;
    std::vector<std::array<float, 12>> out(frames, std::array<float, 12>{});
    for (size_t f = 0; f < frames; ++f)
        for (size_t b = 0; b < centres.size(); ++b)
            if (pitchClass[b] >= 0) {
                // Back from log10(1 + magnitude) to the magnitude's energy.
                const float magnitude = std::pow(10.0f, features[f * kNetFeatures + b]) - 1.0f;
                out[f][size_t(pitchClass[b])] += magnitude * magnitude;
            }
    return out;
}

} // namespace render
