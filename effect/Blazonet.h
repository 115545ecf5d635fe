#pragma once
// The lyric-poster effect: parameters, word list, sequencer and the GL passes.
#include "effect/Background.h"
#include "effect/FloorDetection.h"
#include "effect/Parameters.h"
#include "effect/PassUniforms.h"
#include "effect/Performer.h"
#include "effect/Sequencer.h"
#include "effect/WordDrawing.h"
#include "effect/WordList.h"
#include "fx/FxPlugin.h"
#include "fx/gl/ShaderProgram.h"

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
    void RenderEffect(const fx::FrameContext& frame) override;

  private:
    void registerParameters();
    /// Runs the sequencer for this frame (consumes "Next").
    SequencerFrame runSequencer(const fx::FrameContext& frame);
    /// Rebuilds the word list when the "Words" text changed or the list is empty.
    void syncWordList();

    // This frame's parameter reads, grouped by the pass that takes them.
    SubjectKey subjectKey() const;
    BackgroundSettings backgroundSettings(const SequencerFrame& step) const;
    PerformerSettings performerSettings(const SequencerFrame& step) const;
    WordStyle wordStyle() const;

    /// The floor passes, when "Auto Floor" is on and the key is not "Whole Picture".
    bool runAutoFloor(const fx::FrameContext& frame, const SubjectKey& key);
    /// Whether this frame shows a word at all.
    bool wordThisFrame(const SequencerFrame& step) const;
    void drawWord(const fx::FrameContext& frame);

    ParameterHandles h;
    Sequencer sequencer;
    std::vector<Word> wordList;
    uint64_t wordsRevision = ~uint64_t(0);

    fx::ShaderProgram backgroundProgram; // "bn_bg"
    fx::ShaderProgram performerProgram;  // "bn_person"
    WordRenderer wordRenderer;           // "bn_word", glyph batch and font atlas
    FloorDetection floorDetection;       // "bn_cols", "bn_feet" and their targets
};

} // namespace blazonet
