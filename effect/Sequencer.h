#pragma once
// Beat-driven word steps: which step is showing, its look, word gap, layer and the beat flash.
#include "effect/Looks.h"
#include "effect/OptionRows.h"
#include "effect/Parameters.h"

#include <array>
#include <cstdint>

namespace blazonet {

/// Performer look of each step under "Auto Cut", indexed by the step's low four bits.
inline constexpr std::array<Look, 16> kAutoCutLooks = {
    kAccentRim, kWhitePoster,      kWhitePoster, kTriTone,      kBlackSilhouette, kWhitePoster,
    kNatural,   kNatural,          kWhitePoster, kAccentOffset, kAccentRim,       kWhitePoster,
    kTriTone,   kAccentSilhouette, kWhitePoster, kNegative,
};

/// "Change Every" option indices.
enum ChangeEvery : int {
    kEveryBeat,
    kEveryTwoBeats,
    kEveryBar,
    kEveryTwoBars,
    kChangeEveryCount,
};

struct ChangeEveryRow {
    const char* name;
    ChangeEvery value;
    int beats; // beats per word step
};

inline constexpr ChangeEveryRow kChangeEveryOptions[] = {
    {"1 Beat", kEveryBeat, 1},
    {"2 Beats", kEveryTwoBeats, 2},
    {"1 Bar", kEveryBar, 4},
    {"2 Bars", kEveryTwoBars, 8},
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

/// Beats per step for a "Change Every" option index; 1 for an unknown index.
int beatsPerStep(int changeEvery);

/// Step that a beat position falls in, counting `nextCount` extra steps; wraps like int32. With
/// bars of other than 4 beats the "Bar" options step by the bar position `bars` instead.
int32_t stepAt(double beats, int changeEvery, double nextCount, int beatsPerBar = 4,
               double bars = 0.0);

/// t minus floor(t), kept below 1 where single precision would round up to 1.
float fractUnit(float t);

/// Pseudo-random value in [0, 1) fixed for a step; a step shows a word when the gaps are not
/// greater.
float stepWordHash(int32_t step);

/// The performer look of a "Look" option at a step.
Look lookIndexFor(LookOption look, int32_t step);

/// Whether the word of a step lies in front of the performer under a "Word Layer" index.
bool wordsInFrontFor(int wordLayer, int32_t step);

} // namespace blazonet
