#include "host/render/beat/BeatSchedule.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace render {

double frameTime(int64_t frame, const Rational& fps) {
    // Whole seconds and the remainder separately, so long renders keep every frame exact.
    const int64_t ticks = frame * fps.den;
    return double(ticks / fps.num) + double(ticks % fps.num) / double(fps.num);
}

float barPhaseAt(int64_t frame, const Rational& fps, double bpm, double barOffset,
                 int beatsPerBar) {
    const double bars = (frameTime(frame, fps) - barOffset) * bpm / (60.0 * beatsPerBar);
    const float phase = float(bars - std::floor(bars));
    // Just below a whole bar rounds up to 1 in float; that is the next downbeat.
    return phase >= 1.0f ? 0.0f : phase;
}

BeatPosition BeatTiming::at(int64_t frame) const {
    const double t = frameTime(frame, fps);
    if (track && t < silentUntil && silentUntil > 0) {
        // Through the silence the phase creeps over the last sixteenth of a bar (the last quarter
        // of a beat in the plug-in's first, 4-beat bar) up to the first beat; through a lead-in
        // before it, more slowly over the sixteenth before that. It moves, so the plug-in follows
        // it, and no beat or bar falls before the music.
        const BeatPosition first = positionAt(*track, silentUntil);
        const double held = double(first.barPhase) - 1.0 / 16.0;
        const double span = t >= 0 ? silentUntil : silentUntil + frameTime(leadIn, fps);
        const double bars = held + t / span / 16.0;
        const float phase = float(bars - std::floor(bars));
        return {first.bpm, phase >= 1.0f ? 0.0f : phase};
    }
    if (track) return positionAt(*track, t);
    return {bpm, barPhaseAt(frame, fps, bpm, barOffset, beatsPerBar)};
}

std::string fixedDeltaText(const Rational& fps) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", double(fps.den) / double(fps.num));
    return text;
}

} // namespace render
