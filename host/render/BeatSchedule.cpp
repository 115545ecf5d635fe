#include "host/render/BeatSchedule.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace render {

double frameTime(int64_t frame, const Rational& fps) {
    // Whole seconds and the remainder separately, so long renders keep every frame exact.
    const int64_t ticks = frame * fps.den;
    return double(ticks / fps.num) + double(ticks % fps.num) / double(fps.num);
}

float barPhaseAt(int64_t frame, const Rational& fps, double bpm, double barOffset) {
    const double bars = (frameTime(frame, fps) - barOffset) * bpm / 240.0;
    const float phase = float(bars - std::floor(bars));
    // Just below a whole bar rounds up to 1 in float; that is the next downbeat.
    return phase >= 1.0f ? 0.0f : phase;
}

BeatPosition BeatTiming::at(int64_t frame) const {
    if (track) return positionAt(*track, frameTime(frame, fps));
    return {bpm, barPhaseAt(frame, fps, bpm, barOffset)};
}

std::string fixedDeltaText(const Rational& fps) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", double(fps.den) / double(fps.num));
    return text;
}

} // namespace render
