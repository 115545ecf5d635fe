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
};

/// Accepts a host tempo in (1, 1000) and a finite bar phase (wrapped into [0, 1)).
void acceptBeatInfo(BeatState& beat, float bpm, float barPhase);

struct BeatSample {
    double beats = 0.0;
    float barPhase = 0.0f;
    bool beatEdge = false;
    bool barEdge = false;
};

/// Advances the beat position by one frame of `delta` seconds.
BeatSample advanceBeats(BeatState& beat, double delta);

} // namespace fx
