#pragma once
// Beat-driven word steps: which step is showing, its look, word gap, layer and the beat flash.
#include "effect/Looks.h"
#include "effect/OptionRows.h"
#include "effect/Parameters.h"
#include "fx/clock/StepClock.h"

#include <array>
#include <cstdint>

namespace blazonet {

/// Performer look of each step under "Auto Cut", indexed by the step's low four bits.
inline constexpr std::array<Look, 16> kAutoCutLooks = {
    kAccentRim, kWhitePoster,      kWhitePoster, kTriTone,      kBlackSilhouette, kWhitePoster,
    kNatural,   kNatural,          kWhitePoster, kAccentOffset, kAccentRim,       kWhitePoster,
    kTriTone,   kAccentSilhouette, kWhitePoster, kNegative,
};

using fx::ChangeEvery;
using fx::kChangeEveryCount;
using fx::kEveryBar;
using fx::kEveryBeat;
using fx::kEveryTwoBars;
using fx::kEveryTwoBeats;

/// "Change Every" option names; the beats of each step are the step clock's.
inline constexpr OptionRow<ChangeEvery> kChangeEveryOptions[] = {
    {"1 Beat", kEveryBeat},
    {"2 Beats", kEveryTwoBeats},
    {"1 Bar", kEveryBar},
    {"2 Bars", kEveryTwoBars},
};
static_assert(rowsFollowValues(kChangeEveryOptions, kChangeEveryCount));

/// "Word Layer" option indices.
enum WordLayer : int {
    kLayerBehind,
    kLayerInFront,
    kLayerAlternate, // in front on odd steps
    kWordLayerCount,
};

inline constexpr OptionRow<WordLayer> kWordLayerOptions[] = {
    {"Behind Performer", kLayerBehind},
    {"In Front", kLayerInFront},
    {"Alternate", kLayerAlternate},
};
static_assert(rowsFollowValues(kWordLayerOptions, kWordLayerCount));

/// What the sequencer reads each frame: the frame clock and the parameter reads.
struct SequencerInput {
    double beats = 0.0;     // beat position of the frame
    int beatsPerBar = 4;    // the host's bar length; 4: bars are beats / 4
    double bars = 0.0;      // bar position of the frame, for bars of other lengths
    float deltaTime = 0.0f; // seconds since the previous frame
    ChangeEvery changeEvery = kEveryBeat;
    LookOption look = kAutoCut;
    WordLayer wordLayer = kLayerBehind;
    float wordGaps = 0.0f;  // "Word Gaps" value
    bool nextFired = false; // "Next" fired since the previous frame
};

/// The sequencer's reads of a frame: its settings, the clock and whether "Next" fired.
SequencerInput sequencerInputOf(const Settings& s, double beats, float deltaTime, bool nextFired);

/// Values derived for one frame.
struct SequencerFrame {
    float beatPhase = 0.0f;     // fractional part of the beat position, in [0, 1)
    float flashEnvelope = 1.0f; // 1 on the beat, decaying toward the next
    Look lookIndex = kNatural;  // performer look
    bool stepHasWord = true;    // the step passes the word gap test
    bool wordsInFront = false;  // the word is drawn over the performer
};

/// Step state that lives as long as the effect instance.
struct Sequencer {
    int32_t stepIndex = -1; // current step
    float stepTime = 0.0f;  // seconds since the current step began
    double nextCount = 0.0; // "Next" triggers taken so far

    /// Moves to this frame's step and derives the frame's values; call once per frame.
    SequencerFrame advance(const SequencerInput& input);
};

using fx::beatsPerStep;
using fx::stepAt;

using fx::fractUnit;
using fx::stepWordHash;

/// The performer look of a "Look" option at a step.
Look lookIndexFor(LookOption look, int32_t step);

/// Whether the word of a step lies in front of the performer under a "Word Layer" index.
bool wordsInFrontFor(int wordLayer, int32_t step);

} // namespace blazonet
