/*
 * Derives one frame's sequencer values. advance counts "Next" triggers, asks the step clock for
 * the current step and tracks the seconds spent in it. It then maps the step to a look, a word-gap
 * result and a layer. The phase and flash depend only on the beat position, not on the step.
 */
#include "effect/Sequencer.h"

#include <algorithm>
#include <cmath>

namespace blazonet {
namespace {

constexpr float kBelowOne = 0x1.fffffep-1f; // largest float below 1

// Single-precision rounding can turn a value just under 1 into 1; keep it under.
float clampBelowOne(float x) {
    return x < 1.0f ? x : kBelowOne;
}

float beatPhaseOf(double beats) {
    // A non-finite beat position gives phase 0, so the flash envelope stays at 1.
    if (!std::isfinite(beats)) return 0.0f;
    // Example: beats -0.25 floors to -1, giving phase 0.75; a fraction that rounds up to 1.0f in
    // float is pulled back below 1.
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

Look lookIndexFor(LookOption look, int32_t step) {
    // The unsigned cast keeps a negative step inside the 16 entries: step -1 maps to entry 15.
    if (look == kAutoCut) return kAutoCutLooks[static_cast<uint32_t>(step) & 15u];
    // Other options are clamped to 1..kLookCount and shifted down one, so options 0 and 1 both
    // give look 0.
    return Look(look < 1 ? 0 : std::min<int32_t>(look, kLookCount) - 1);
}

bool wordsInFrontFor(int wordLayer, int32_t step) {
    if (wordLayer == kLayerInFront) return true;
    // Through the unsigned cast, step -1 counts as odd.
    if (wordLayer == kLayerAlternate) return (static_cast<uint32_t>(step) & 1u) != 0;
    return false;
}

SequencerFrame Sequencer::advance(const SequencerInput& input) {
    // The trigger offset joins before the floor, so later beat lines keep their spacing.
    if (input.nextFired) nextCount += 1.0;
    const int32_t step =
        stepAt(input.beats, input.changeEvery, nextCount, input.beatsPerBar, input.bars);
    // The same step accumulates time; any other step, forward or back, restarts the time at zero.
    if (step == stepIndex) {
        stepTime += input.deltaTime;
    } else {
        stepIndex = step;
        stepTime = 0.0f;
    }
    SequencerFrame frame;
    frame.beatPhase = beatPhaseOf(input.beats);
    // Example: phase 0 gives 1 and phase 0.5 gives about 0.05.
    frame.flashEnvelope = std::exp(-6.0f * frame.beatPhase);
    frame.lookIndex = lookIndexFor(input.look, stepIndex);
    // Written as a negated comparison, so a NaN gap value or hash still shows the word.
    frame.stepHasWord = !(input.wordGaps > stepWordHash(stepIndex));
    frame.wordsInFront = wordsInFrontFor(input.wordLayer, stepIndex);
    return frame;
}

} // namespace blazonet
