#include "effect/Sequencer.h"

#include <algorithm>
#include <cmath>

namespace blazonet {
namespace {

constexpr double kStepRange = 4294967296.0; // 2^32 steps before an int32 count repeats

constexpr float kBelowOne = 0x1.fffffep-1f; // largest float below 1

// Single-precision rounding can turn a value just under 1 into 1; keep it under.
float clampBelowOne(float x) {
    return x < 1.0f ? x : kBelowOne;
}

float beatPhaseOf(double beats) {
    if (!std::isfinite(beats)) return 0.0f;
    return clampBelowOne(static_cast<float>(beats - std::floor(beats)));
}

} // namespace

SequencerInput sequencerInputOf(const Settings& s, double beats, float deltaTime, bool nextFired) {
    SequencerInput in;
    in.beats = beats;
    in.deltaTime = deltaTime;
    in.changeEvery = s.changeEvery;
    in.look = s.look;
    in.wordLayer = s.wordLayer;
    in.wordGaps = s.wordGaps;
    in.nextFired = nextFired;
    return in;
}

int beatsPerStep(int changeEvery) {
    if (changeEvery < 0 || changeEvery >= kChangeEveryCount) return 1;
    return kChangeEveryOptions[changeEvery].beats;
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
    return f >= 0.0f ? clampBelowOne(f) : 0.0f; // the comparison also sends NaN to 0
}

float stepWordHash(int32_t step) {
    // The mix of precisions is deliberate: it fixes which steps show a word.
    const float s = static_cast<float>(step);
    const double x = (s * 0.613 + 4.1) * 12.9898;
    const float wave = static_cast<float>(std::sin(x));
    return fractUnit(wave * 43758.5453f);
}

Look lookIndexFor(LookOption look, int32_t step) {
    if (look == kAutoCut) return kAutoCutLooks[static_cast<uint32_t>(step) & 15u];
    return Look(look < 1 ? 0 : std::min<int32_t>(look, kLookCount) - 1);
}

bool wordsInFrontFor(int wordLayer, int32_t step) {
    if (wordLayer == kLayerInFront) return true;
    if (wordLayer == kLayerAlternate) return (static_cast<uint32_t>(step) & 1u) != 0;
    return false;
}

SequencerFrame Sequencer::advance(const SequencerInput& input) {
    // The trigger offset joins before the floor, so later beat lines keep their spacing.
    if (input.nextFired) nextCount += 1.0;
    const int32_t step =
        stepAt(input.beats, input.changeEvery, nextCount, input.beatsPerBar, input.bars);
    if (step == stepIndex) {
        stepTime += input.deltaTime;
    } else {
        stepIndex = step;
        stepTime = 0.0f;
    }
    SequencerFrame frame;
    frame.beatPhase = beatPhaseOf(input.beats);
    frame.flashEnvelope = std::exp(-6.0f * frame.beatPhase);
    frame.lookIndex = lookIndexFor(input.look, stepIndex);
    frame.stepHasWord = !(input.wordGaps > stepWordHash(stepIndex));
    frame.wordsInFront = wordsInFrontFor(input.wordLayer, stepIndex);
    return frame;
}

} // namespace blazonet
