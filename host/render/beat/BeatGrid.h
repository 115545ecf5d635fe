#pragma once
// From onset strength, pitch-class energy and loudness per analysis hop to a beat grid:
// the tempo as it changes, the beats, where the music starts, the metre and the downbeat.
// Plain functions over numbers: the audio analysis that feeds them is in BeatDetector.
#include "host/render/beat/BeatTrack.h"

#include <array>
#include <cstddef>
#include <vector>

namespace render {

/// What the analysis of a soundtrack gives per hop of `hopSeconds`.
struct MusicFeatures {
    double hopSeconds = 0;
    std::vector<float> onset;                  // every onset function combined, each normalised
    std::vector<float> low;                    // onsets below 150 Hz: kick drum and bass
    std::vector<float> level;                  // RMS
    std::vector<std::array<float, 12>> chroma; // energy per pitch class: the harmony
};

/// Slowest and fastest tempo a beat is looked for at.
constexpr double kSlowestBpm = 50.0, kFastestBpm = 220.0;

/// The beat period in seconds at each hop: the autocorrelation of the onsets over a window a
/// few bars long, every half second, weighted towards moderate tempi and followed from window
/// to window so a tempo holds unless the music clearly moves to another.
std::vector<double> beatPeriods(const std::vector<float>& onset, double hopSeconds);

/// Beat times (seconds) through the whole onset envelope: the train of onsets spaced by the
/// local period that gathers the most onset strength (dynamic programming over every hop).
std::vector<double> trackBeats(const std::vector<float>& onset, double hopSeconds,
                               const std::vector<double>& periods);

/// Each beat moved by `fraction` of its interval to the next (of the last interval at the end).
std::vector<double> shiftedBeats(const std::vector<double>& beats, double fraction);

/// Mean of the envelope's strongest value within 20 ms of each time.
double meanStrength(const std::vector<float>& envelope, double hopSeconds,
                    const std::vector<double>& times);

/// The beats put on the beat when a tracker took the off-beats: on the swung "and" (the grid
/// with a swung "and" a third of a beat before each beat wins) or half a beat off (the grid on
/// which bass and kick land wins).
std::vector<double> onTheBeat(const std::vector<double>& beats, const OnsetEnvelopes& fine);

/// Seconds at which the music starts: the first hop within 30 dB of the song's loud level.
double musicStart(const std::vector<float>& level, double hopSeconds);

/// Beats per bar and which beat starts the bars, with how clearly the bars stand out.
struct Metre {
    int beatsPerBar = 4;
    int firstDownbeat = 0; // index into the beats
    double contrast = 0;
};

/// The metre (3 or 4) and the downbeat from what happens on each beat: bass and kick onsets
/// (`lowAtBeat`) and how much the harmony changes there (`changeAtBeat`). The one is the beat
/// of the bar on which both are strongest; `forced` (3 or 4) fixes the bar length.
Metre chooseMetre(const std::vector<float>& lowAtBeat, const std::vector<float>& changeAtBeat,
                  int forced = 0);

/// How much the harmony changes at each beat: one minus the cosine similarity of the mean
/// pitch-class energy over the beat before and the beat after it.
std::vector<float> harmonyChanges(const MusicFeatures& features, const std::vector<double>& beats,
                                  size_t span);

/// The whole road from the features of a soundtrack (and its fine onset envelopes, to place
/// each beat on its onset) to a beat grid; `forcedMetre` 3 or 4 fixes the bar length.
BeatAnalysis analyseMusic(const MusicFeatures& features, const OnsetEnvelopes& fine,
                          int forcedMetre = 0);

} // namespace render
