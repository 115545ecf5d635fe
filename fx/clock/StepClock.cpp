#include "fx/clock/StepClock.h"

#include <cmath>

namespace fx {
namespace {

constexpr double kStepRange = 4294967296.0; // 2^32 steps before an int32 count repeats

constexpr int kBeatsPerStep[kChangeEveryCount] = {1, 2, 4, 8};

constexpr float kBelowOne = 0x1.fffffep-1f; // largest float below 1

} // namespace

int beatsPerStep(int changeEvery) {
    if (changeEvery < 0 || changeEvery >= kChangeEveryCount) return 1;
    return kBeatsPerStep[changeEvery];
}

int32_t stepAt(double beats, int changeEvery, double nextCount, int beatsPerBar, double bars) {
    const bool byBars = beatsPerBar != 4 && beatsPerStep(changeEvery) >= 4;
    const double position =
        byBars ? bars / (beatsPerStep(changeEvery) / 4) : beats / beatsPerStep(changeEvery);
    const double step = std::floor(position + nextCount);
    if (!std::isfinite(step)) return 0;
    // Converting an out-of-range double is undefined; wrap the way an int32 counter would.
    double wrapped = std::fmod(step, kStepRange);
    if (wrapped < -kStepRange / 2) wrapped += kStepRange;
    if (wrapped >= kStepRange / 2) wrapped -= kStepRange;
    return static_cast<int32_t>(wrapped);
}

float fractUnit(float t) {
    const float f = t - std::floor(t);
    return f >= 0.0f ? (f < 1.0f ? f : kBelowOne) : 0.0f; // the comparison also sends NaN to 0
}

float stepWordHash(int32_t step) {
    // The mix of precisions is deliberate: it fixes which steps show a word.
    const float s = static_cast<float>(step);
    const double x = (s * 0.613 + 4.1) * 12.9898;
    const float wave = static_cast<float>(std::sin(x));
    return fractUnit(wave * 43758.5453f);
}

} // namespace fx
