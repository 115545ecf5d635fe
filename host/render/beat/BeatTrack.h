#pragma once
// From the beat times a tracker reports and the onset strength of the music to
// a clean beat grid, its downbeat and the tempo and bar phase at any time.
// Plain functions over numbers: no audio decoding, no GL.
#include "host/render/media/BeatPosition.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace render {

/// Onset strength of a soundtrack per analysis hop: how fast the loudness of the whole
/// signal and of its low band (kick drum, bass) rises. Entry i covers the hop that starts
/// at i * hopSeconds.
struct OnsetEnvelopes {
    double hopSeconds = 0;
    std::vector<float> full, low;
    double peakLevel = 0; // largest sample magnitude seen
};

/// Builds the envelopes from mono samples fed in any chunk sizes.
class OnsetAnalyser {
  public:
    OnsetAnalyser(int sampleRate, int hop);
    void add(const float* samples, size_t count);
    const OnsetEnvelopes& envelopes() const { return out_; }

  private:
    void endHop();

    int hop_;
    double b0_, b1_, b2_, a1_, a2_;            // low-pass biquad
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0; // its state
    double fullSum_ = 0, lowSum_ = 0;
    double lastFull_ = 0, lastLow_ = 0;
    int filled_ = 0;
    OnsetEnvelopes out_;
};

/// Largest envelope value within `window` seconds of time t; 0 outside the envelope.
float strengthNear(const std::vector<float>& envelope, double hopSeconds, double t, double window);

/// How alike the envelope looks from one bar (`beatsPerBar` beats) to the next: the mean
/// correlation of each bar's stretch of the envelope with that of the bars around it. Near 1 when
/// the beats follow a steady rhythm, near 0 for noise or speech, whatever beats a tracker put on
/// them.
double beatRegularity(const std::vector<float>& envelope, double hopSeconds,
                      const std::vector<double>& beats, int beatsPerBar = 4);

/// Moves each beat to the strongest onset within `window` seconds, when there is a clear one.
std::vector<double> snappedToOnsets(const std::vector<double>& beats, const OnsetEnvelopes& onsets,
                                    double window);

/// Each beat replaced by a parabola fitted through its neighbours (`half` on each side): the
/// jitter goes, a tempo that changes steadily stays.
std::vector<double> smoothedBeats(const std::vector<double>& beats, int half);

/// A beat grid: beat times in seconds (increasing, at least two) and the beat index of one
/// downbeat. Times before the first or after the last beat continue at the end periods.
struct BeatTrack {
    std::vector<double> beats;
    int64_t downbeat = 0;
    int beatsPerBar = 4; // 3 or 4
    // Beat indices that start bars, increasing, when a recording's bars do not all start
    // beatsPerBar beats apart; empty: every beatsPerBar beats from `downbeat`.
    std::vector<int64_t> barStarts{};
};

/// Beat position (fractional beat index) at time t.
double beatIndexAt(const BeatTrack& track, double t);
/// Time of a fractional beat index; the inverse of beatIndexAt.
double timeOfBeat(const BeatTrack& track, double index);
/// Tempo (over the three beat intervals around t) and bar phase at time t.
BeatPosition positionAt(const BeatTrack& track, double t);
/// Makes the beat nearest to time t the downbeat, bars every beatsPerBar beats from it (a
/// user's bar offset).
void putDownbeatNear(BeatTrack& track, double t);
/// The bar around fractional beat index `index`: the beat indices of its start and of the
/// next bar's start.
struct BarSpan {
    double start = 0, end = 0;
};
BarSpan barAround(const BeatTrack& track, double index);
/// Time of the first downbeat at or after `from`.
double firstDownbeatAfter(const BeatTrack& track, double from);
/// 60 / the median beat interval.
double medianTempo(const std::vector<double>& beats);

/// What the analysis of a soundtrack found; `steady` false means no beat to follow.
struct BeatAnalysis {
    BeatTrack track;
    bool steady = false;
    std::string problem; // why not steady
    double tempo = 0;    // median
    double slowest = 0;  // local tempo range, for music that drifts
    double fastest = 0;
    double regularity = 0; // the confidence: how alike the bars are, 0 to 1
    double musicStart = 0; // seconds of silence before the music; the grid starts there
};

/// Below this regularity the onsets have no steady pulse (noise, speech).
constexpr double kMinimumRegularity = 0.25;

} // namespace render
