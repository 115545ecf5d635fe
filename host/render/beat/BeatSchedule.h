#pragma once
// The tempo and bar phase a host sends before each frame of a render.
#include "host/render/beat/BeatTrack.h"
#include "host/render/media/Rational.h"

#include <cstdint>

namespace render {

/// Seconds at which output frame `frame` is shown: frame / fps.
double frameTime(int64_t frame, const Rational& fps);

/// Position inside the bar of `beatsPerBar` beats, in [0, 1), at the time of `frame`, with the
/// first downbeat `barOffset` seconds after the start.
float barPhaseAt(int64_t frame, const Rational& fps, double bpm, double barOffset,
                 int beatsPerBar = 4);

/// What a render sends the plug-in before each frame: nothing, a fixed tempo from a first
/// downbeat, or the tempo and bar phase of a beat grid found in the music.
struct BeatTiming {
    Rational fps;
    double bpm = 0; // fixed tempo; 0 and no track: send nothing
    double barOffset = 0;
    const BeatTrack* track = nullptr; // found beats; takes the place of bpm
    int beatsPerBar = 4;              // with a fixed tempo (a track has its own)
    double silentUntil = 0;           // with a track: the music starts here, on its first beat
    int64_t leadIn = 0; // frames the plug-in renders before the first written one (-leadIn..-1)

    bool sends() const { return track || bpm > 0; }
    /// Tempo and bar phase at the time of `frame`. Before `silentUntil` the bar phase creeps
    /// through the last sixteenth of a bar before the first beat: no beat falls in the silence
    /// and the first comes with the music (over a lead-in, more slowly over the sixteenth
    /// before).
    BeatPosition at(int64_t frame) const;
};

/// The delta the plug-in's fixed frame clock is given, as text exact to the last bit.
std::string fixedDeltaText(const Rational& fps);

} // namespace render
