/*
 * Turns monotonic time into a clamped per-frame delta and host tempo and bar phase into a running
 * beat position, as free functions over caller-owned ClockState and BeatState. acceptBeatInfo
 * stores what the host reports. advanceBeats then uses that state and the frame's delta from
 * advanceClock to produce a BeatSample with beat and bar edge flags. The fixed-delta setting is
 * cached process-wide, with -2 meaning it has not been read yet.
 */
#include "fx/FrameClock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace fx {
namespace {
// Every writer stores the same value; atomic so first frames on two threads don't race.
std::atomic<double> gFixedDelta{-2.0};
} // namespace

double monotonicSeconds() {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point origin;
    static std::once_flag once;
    // call_once sets origin exactly once even when threads race on the first call, so every caller
    // measures from the same point and the first reading is near zero.
    std::call_once(once, [] { origin = Clock::now(); });
    return std::chrono::duration<double>(Clock::now() - origin).count();
}

double fixedDeltaSetting() {
    double setting = gFixedDelta.load();
    // An absent variable caches -1, and atof of non-numeric text caches 0; neither is positive, so
    // advanceClock then measures real time.
    if (setting == -2.0) {
        const char* text = std::getenv("DUVOD_FIXED_DT");
        setting = text ? std::atof(text) : -1.0;
        gFixedDelta.store(setting);
    }
    return setting;
}

void resetFixedDeltaSettingForTesting() {
    gFixedDelta = -2.0;
}

double advanceClock(ClockState& clock, double now, double fixedDelta) {
    double delta;
    if (fixedDelta > 0.0) {
        // A fixed 0.5 gives 0.1; a fixed 0.02 stays 0.02.
        delta = fixedDelta > 0.1 ? 0.1 : fixedDelta;
    } else if (clock.lastClock < 0.0) {
        delta = 1.0 / 60.0;
    } else {
        const double raw = now - clock.lastClock;
        // A reading 0.25 s after the last gives 0.1; a reading earlier than the last gives 1/60.
        delta = raw < 0.0 ? 1.0 / 60.0 : (raw > 0.1 ? 0.1 : raw);
    }
    // Stored even under a fixed delta, so turning the setting off measures from this frame rather
    // than from a stale reading.
    clock.lastClock = now;
    return delta;
}

void acceptBeatInfo(BeatState& beat, float bpm, float barPhase) {
    // A tempo outside the range, or not finite, leaves the previous tempo in place.
    if (std::isfinite(bpm) && bpm > 1.0f && bpm < 1000.0f) beat.hostBpm = bpm;
    if (std::isfinite(barPhase)) {
        beat.hostBarPhase =
            std::fabs(barPhase) < 8388608.0f ? barPhase - std::floor(barPhase) : 0.0f;
        // float rounding can land a tiny negative phase exactly on 1.0
        if (beat.hostBarPhase >= 1.0f) beat.hostBarPhase = 0.0f;
    }
}

BeatSample advanceBeats(BeatState& beat, double delta) {
    const float phase = beat.hostBarPhase;
    const float last = beat.lastBarPhase;
    double beats;
    // The last >= 0 test skips the first frame. A wrap counts a bar: last 0.9 and phase 0.1 gives
    // 0.9 > 0.6.
    if (phase != last && last >= 0.0f) {
        if (last > phase + 0.5f) beat.barCount += 1.0;
        beat.beatSynced = true;
        // Phase 0.25 in bar 2 gives 1 + 8 = 9 beats.
        beats = 4.0 * double(phase) + 4.0 * beat.barCount;
    } else if (beat.beatSynced) {
        beats = 4.0 * double(phase) + 4.0 * beat.barCount;
    } else {
        // Without a moving host phase this runs at the tempo: 120 bpm over 0.5 s adds 1 beat.
        beat.freeBeats += double(beat.hostBpm) * delta / 60.0;
        beats = beat.freeBeats;
    }

    BeatSample s;
    s.beats = beats;
    s.barPhase = float(beats / 4.0 - std::floor(beats / 4.0));
    // lastBeats starts at -1, so the first sample reports no edges.
    if (beat.lastBeats >= 0.0) {
        s.beatEdge = std::floor(beats) != std::floor(beat.lastBeats);
        s.barEdge = std::floor(beats / 4.0) != std::floor(beat.lastBeats / 4.0);
    }
    beat.lastBarPhase = phase;
    beat.lastBeats = beats;
    return s;
}

} // namespace fx
