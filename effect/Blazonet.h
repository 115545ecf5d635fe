#pragma once
// The lyric-poster effect: parameters, word list, sequencer and the GL passes.
#include "effect/Parameters.h"
#include "effect/Sequencer.h"
#include "effect/WordList.h"
#include "fx/FxPlugin.h"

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

    ParameterHandles h;
    Sequencer sequencer;
    std::vector<Word> wordList;
    uint64_t wordsRevision = ~uint64_t(0);
};

} // namespace blazonet
