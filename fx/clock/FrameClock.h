#pragma once
// The plug-in's own frame clock and beat position, as plain state and
// functions so they can be driven and checked without a host.

namespace fx {

/// Seconds since the first call in the process, from a monotonic clock.
double monotonicSeconds();

/// The "DUVOD_FIXED_DT" setting, read once per process: -1 when absent, else its atof value.
double fixedDeltaSetting();
/// Tests only: forget the cached setting so the next call reads the environment again.
void resetFixedDeltaSettingForTesting();

struct ClockState {
    double lastClock = -1.0; // previous reading; negative = none yet
};

/// This frame's delta in seconds: the fixed setting when positive (at most 0.1),
/// 1/60 on the first frame or a backwards step, else the real gap clamped to 0.1.
double advanceClock(ClockState& clock, double now, double fixedDelta);

struct BeatState {
    float hostBpm = 120.0f;
    float hostBarPhase = 0.0f;
    float lastBarPhase = -1.0f;
    bool beatSynced = false;
    double barCount = 0.0;
    double freeBeats = 0.0;
    double lastBeats = -1.0;
    double lastBars = -1.0;
    // Bars of any length: the host sends only tempo and bar phase, so the beats in its bar are
    // the tempo times how long its bar phase takes to go round.
    int beatsPerBar = 4;          // 3 or 4; 4 until the host's bars show otherwise
    bool barLengthKnown = false;  // decided once, early in the first bar, then bar by bar
    double beatOffset = 0.0;      // whole beats that keep beats continuous when the length changes
    double measuredSeconds = 0.0; // time and bar phase since the current host bar began
    double measuredBars = 0.0;
};

/// Beats per bar from a host tempo and the seconds its bar phase took to move `bars` bars:
/// 3 or 4 when the measure lies within half a beat of it, else 0 (no bar length to infer).
int inferredBeatsPerBar(double bpm, double seconds, double bars);

/// Accepts a host tempo in (1, 1000) and a finite bar phase (wrapped into [0, 1)).
void acceptBeatInfo(BeatState& beat, float bpm, float barPhase);

struct BeatSample {
    double beats = 0.0;
    int beatsPerBar = 4;
    double bars = 0.0; // bar position: the host's bars, or beats / 4 when free-running
    float barPhase = 0.0f;
    bool beatEdge = false;
    bool barEdge = false;
};

/// Advances the beat position by one frame of `delta` seconds. Free-running bars have four beats;
/// a host's bars have as many as its tempo and bar phase show (3 or 4).
BeatSample advanceBeats(BeatState& beat, double delta);

} // namespace fx
