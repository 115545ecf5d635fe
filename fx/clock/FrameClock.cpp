#include "fx/clock/FrameClock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace fx {
namespace {
constexpr double kFirstMeasure = 0.125; // bars of host phase before the first bar length is decided
constexpr double kBarMeasure = 0.5;     // bars of host phase a later decision needs
// Every writer stores the same value; atomic so first frames on two threads don't race.
std::atomic<double> gFixedDelta{-2.0};
} // namespace

double monotonicSeconds() {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point origin;
    static std::once_flag once;
    std::call_once(once, [] { origin = Clock::now(); });
    return std::chrono::duration<double>(Clock::now() - origin).count();
}

double fixedDeltaSetting() {
    double setting = gFixedDelta.load();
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
        delta = fixedDelta > 0.1 ? 0.1 : fixedDelta;
    } else if (clock.lastClock < 0.0) {
        delta = 1.0 / 60.0;
    } else {
        const double raw = now - clock.lastClock;
        delta = raw < 0.0 ? 1.0 / 60.0 : (raw > 0.1 ? 0.1 : raw);
    }
    clock.lastClock = now;
    return delta;
}

void acceptBeatInfo(BeatState& beat, float bpm, float barPhase) {
    if (std::isfinite(bpm) && bpm > 1.0f && bpm < 1000.0f) beat.hostBpm = bpm;
    if (std::isfinite(barPhase)) {
        beat.hostBarPhase =
            std::fabs(barPhase) < 8388608.0f ? barPhase - std::floor(barPhase) : 0.0f;
        // float rounding can land a tiny negative phase exactly on 1.0
        if (beat.hostBarPhase >= 1.0f) beat.hostBarPhase = 0.0f;
    }
}

int inferredBeatsPerBar(double bpm, double seconds, double bars) {
    if (!(bars > 0.0) || !(seconds > 0.0)) return 0;
    const double beats = bpm / 60.0 * seconds / bars;
    for (int m : {3, 4})
        if (std::fabs(beats - m) < 0.5) return m;
    return 0;
}

namespace {

// Takes the bar length the host's phase shows, when it shows one. The first decision comes
// within the first beat of the first bar; later ones only as a bar starts, so no beat moves.
void measureBar(BeatState& beat, bool barStarts) {
    const bool early = !beat.barLengthKnown && beat.measuredBars >= kFirstMeasure &&
                       beat.hostBarPhase * 4.0f < 1.0f;
    if (!early && !(barStarts && beat.measuredBars >= kBarMeasure)) return;
    const int m = inferredBeatsPerBar(beat.hostBpm, beat.measuredSeconds, beat.measuredBars);
    if (m != 0 && m != beat.beatsPerBar) {
        // The current bar keeps the beat number it started on; later bars are m beats long.
        beat.beatOffset += (beat.beatsPerBar - m) * beat.barCount;
        beat.beatsPerBar = m;
    }
    beat.barLengthKnown = beat.barLengthKnown || m != 0;
}

} // namespace

BeatSample advanceBeats(BeatState& beat, double delta) {
    const float phase = beat.hostBarPhase;
    const float last = beat.lastBarPhase;
    double beats;
    if (phase != last && last >= 0.0f) {
        const bool wraps = last > phase + 0.5f;
        beat.measuredSeconds += delta;
        beat.measuredBars += double(phase) - double(last) + (wraps ? 1.0 : 0.0);
        if (wraps) beat.barCount += 1.0;
        measureBar(beat, wraps);
        if (wraps) beat.measuredSeconds = beat.measuredBars = 0.0;
        beat.beatSynced = true;
        beats =
            beat.beatsPerBar * double(phase) + beat.beatsPerBar * beat.barCount + beat.beatOffset;
    } else if (beat.beatSynced) {
        beat.measuredSeconds += delta; // a host may send a new phase less often than frames
        beats =
            beat.beatsPerBar * double(phase) + beat.beatsPerBar * beat.barCount + beat.beatOffset;
    } else {
        beat.freeBeats += double(beat.hostBpm) * delta / 60.0;
        beats = beat.freeBeats;
    }

    BeatSample s;
    s.beats = beats;
    s.beatsPerBar = beat.beatSynced ? beat.beatsPerBar : 4;
    // The host's bars when synced (4 * (phase + bars) is exactly the beats of a 4/4 host).
    s.bars = beat.beatSynced ? beat.barCount + double(phase) : beats / 4.0;
    s.barPhase = float(s.bars - std::floor(s.bars));
    if (beat.lastBeats >= 0.0) {
        s.beatEdge = std::floor(beats) != std::floor(beat.lastBeats);
        s.barEdge = std::floor(s.bars) != std::floor(beat.lastBars);
    }
    beat.lastBarPhase = phase;
    beat.lastBeats = beats;
    beat.lastBars = s.bars;
    return s;
}

} // namespace fx
