#pragma once
// The lyric-poster effect: parameters, word list, sequencer and the GL passes.
#include "effect/FloorDetection.h"
#include "effect/FloorShadow.h"
#include "effect/Parameters.h"
#include "effect/Performer.h"
#include "effect/Sequencer.h"
#include "effect/WordDrawing.h"
#include "effect/WordList.h"
#include "effect/person/PersonMatte.h"
#include "fx/FxPlugin.h"

#include <array>
#include <cstdint>
#include <vector>

namespace blazonet {

class Blazonet : public fx::FxPlugin {
  public:
    static const fx::PluginDescriptor kDescriptor;

    Blazonet();
    ~Blazonet() override = default;

  protected:
    bool InitEffectGL() override;
    void DeInitEffectGL() override;
    bool RenderEffect(const fx::FrameContext& frame) override;

  private:
    /// Programs built on first use, per key: the first key's on the first frame
    /// (instantiation stays cheap: a host instantiates effects it may never show), any
    /// other key's the first time it is chosen.
    enum class ProgramFamily : uint8_t {
        Untried, // not built since InitEffectGL
        Failed,  // a program failed to build: the family stays off until InitEffectGL
        Built,   // every program built
        Warm,    // built and drawn once (warmUpPrograms)
    };

    /// Builds the programs of a key source once; false when one failed (the builder has
    /// logged why). The first key's family also holds the programs that do not key.
    bool ensureFamily(KeySource source);
    /// Adds every row of the parameter table, in order.
    void registerParameters();
    /// This frame's values of every parameter.
    Settings readSettings() const;
    /// Runs the sequencer for this frame (consumes "Next").
    SequencerFrame runSequencer(const fx::FrameContext& frame, const Settings& s);
    /// Rebuilds the word list when the "Words" text changed or the list is empty.
    void syncWordList();
    /// Whether this frame shows a word at all.
    bool wordThisFrame(const Settings& s, const SequencerFrame& step) const;
    void drawWord(const fx::FrameContext& frame, const Settings& s);
    /// Draws every full-screen program once into one pixel of the host target, with the
    /// blending the frame uses: drivers that compile on first draw (llvmpipe) then do it
    /// now, not on the frame that first shows a look. The background covers the pixel.
    void warmUpPrograms(const FrameInputs& in);
    /// The person key's matte for this frame (building its programs the first time), or 0
    /// when "Subject Key" is another key or the matte cannot be made.
    uint32_t personKeyMatte(const fx::FrameContext& frame, const Settings& s);

    std::vector<int32_t> rowHandles; // first handle of each parameter table row
    Handles handles;
    Sequencer sequencer;
    std::vector<Word> wordList;
    uint64_t wordsRevision = ~uint64_t(0);
    std::array<ProgramFamily, kKeySourceCount> families{}; // by key source
    bool personKeyOn = false;                              // the person key was the key last frame

    FloorDetection floorDetection;   // "bn_cols", "bn_feet" and their targets
    FloorShadow shadow;              // "bn_shadow"
    Performer performer;             // "bn_person_<look>", "bn_copy"
    WordRenderer wordRenderer;       // "bn_word", glyph batch and font atlas
    person::PersonMatte personMatte; // the person net and its matte, made on first use
};

} // namespace blazonet
