#pragma once
// Where the beats and the ones are, section by section, once the tempo is known. A tracker can
// lock onto the "and" (guitar accents between the beats) and take any beat for the one; the
// drums rarely do: the kick lands on the one, and kick and snare mark the beats; the chords
// change on the one. Over the grid
// of half beats, each bar chooses which half beat starts it; changing the choice from one bar
// to the next costs, so a section keeps its phase unless the drums clearly move it.
// Plain functions over numbers.
#include <array>
#include <cstdint>
#include <vector>

namespace render {

/// Per frame of an envelope sampled at `fps`.
struct PhaseEvidence {
    double fps = 50;
    std::vector<float> kick;                   // onsets below 100 Hz, about 1 for the loud ones
    std::vector<float> snare;                  // onsets from 1 to 5 kHz, likewise
    std::vector<float> downbeat;               // the net's P(downbeat)
    std::vector<std::array<float, 12>> chroma; // energy per pitch class: the harmony
};

/// How much the harmony changes at time t: one minus the cosine similarity of the pitch-class
/// energy over `span` seconds before and after it.
double harmonyChange(const PhaseEvidence& e, double t, double span);

/// The largest envelope value within one frame of time t.
float envelopeNear(const std::vector<float>& envelope, double fps, double t);

/// The beats with a point halfway between each two: the grid of half beats.
std::vector<double> withHalfBeats(const std::vector<double>& beats);

/// Mean activation halfway between the beats over the mean on them: near 1 when the beats
/// found are every other one of the music's.
double halfwayRatio(const std::vector<float>& activation, double fps,
                    const std::vector<double>& beats);

/// The beats moved by a third of a beat either way when the drums land there far more than on
/// them: a tracker that took the swung "and" for the beat.
std::vector<double> offTheSwing(const std::vector<double>& beats, const PhaseEvidence& e);

/// How clearly bars of `beatsPerBar` beats stand out in the beats: for the best beat of the
/// bar, the mean over the bars of its kick plus 1.5 times the chord change there (against the
/// half bar and the bar before), each standardised over all beats.
double barContrast(const std::vector<double>& beats, int beatsPerBar, const PhaseEvidence& e);

/// Beats and the indices (into them) of the beats that start bars.
struct PhasedBeats {
    std::vector<double> beats;
    std::vector<int64_t> barStarts;
    double oneness = 0; // how far the chosen bar starts stand out from the other beats
};

/// From beats at the right tempo (whatever their phase) to beats on the beat with their bar
/// starts, bars of `beatsPerBar` beats.
PhasedBeats phaseBars(const std::vector<double>& beats, int beatsPerBar, const PhaseEvidence& e);

} // namespace render
