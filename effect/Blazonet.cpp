#include "effect/Blazonet.h"

namespace blazonet {

const fx::PluginDescriptor Blazonet::kDescriptor = {"wem-fx-blazonet", "Wem FX Blazonet", "1.0.1", 0};

Blazonet::Blazonet() : fx::FxPlugin(kDescriptor) { registerParameters(); }

void Blazonet::registerParameters() {
    const char* performer = "Performer";
    h.look = addOption("Look", lookOptions(), 0, performer);
    h.accentColor = addColor("Accent Color", 0.97f, 0.04f, 0.04f, performer);
    h.posterThreshold = addFloat("Poster Threshold", 0.3f, 0.0f, 1.0f, performer);
    h.posterDetail = addFloat("Poster Detail", 0.35f, 0.0f, 1.0f, performer);
    h.rimWidth = addFloat("Rim Width", 0.4f, 0.0f, 1.0f, performer);
    h.offsetX = addFloat("Offset X", -0.012f, -0.08f, 0.08f, performer);
    h.offsetY = addFloat("Offset Y", 0.0f, -0.08f, 0.08f, performer);

    const char* background = "Background";
    h.background = addOption("Background", backgroundOptions(), 0, background);
    h.backgroundColor = addColor("Background Color", 0.08f, 0.08f, 0.09f, background);
    h.floorShadow = addFloat("Floor Shadow", 0.7f, 0.0f, 1.0f, background);
    h.shadowLength = addFloat("Shadow Length", 0.5f, 0.0f, 1.0f, background);
    h.shadowSlope = addFloat("Shadow Slope", 0.25f, 0.02f, 1.0f, background);
    h.floorY = addFloat("Floor Y", 0.12f, 0.0f, 0.6f, background);
    h.autoFloor = addBool("Auto Floor", true, background);
    h.beatFlash = addFloat("Beat Flash", 0.0f, 0.0f, 1.0f, background);

    const char* words = "Words";
    h.words = addText("Words", kDefaultWords, words);
    h.showWords = addBool("Show Words", true, words);
    h.font = addOption("Font", fontOptions(), 6, words);
    h.wordSize = addFloat("Word Size", 0.12f, 0.03f, 0.7f, words);
    h.wordWidth = addFloat("Word Width", 1.6f, 0.5f, 2.5f, words);
    h.wordY = addFloat("Word Y", 0.13f, -0.2f, 1.0f, words);
    h.wordX = addFloat("Word X", 0.0f, -0.5f, 0.5f, words);
    h.wordLayout = addOption("Word Layout", wordLayoutOptions(), 0, words);
    h.wordMotion = addOption("Word Motion", wordMotionOptions(), 3, words);
    h.wordGaps = addFloat("Word Gaps", 0.4f, 0.0f, 1.0f, words);
    h.wordLayer = addOption("Word Layer", wordLayerOptions(), 0, words);
    h.wordColor = addColor("Word Color", 1.0f, 1.0f, 1.0f, words);

    h.changeEvery = addOption("Change Every", changeEveryOptions(), 0, "Timing");
    h.next = addEvent("Next", "Timing");

    const char* subject = "Subject";
    h.subjectKey = addOption("Subject Key", subjectKeyOptions(), 0, subject);
    h.keyThreshold = addFloat("Key Threshold", 0.35f, 0.0f, 1.0f, subject);
    h.keySoftness = addFloat("Key Softness", 0.08f, 0.0f, 0.5f, subject);
    h.mix = addFloat("Mix", 1.0f, 0.0f, 1.0f, subject);
    finishParameters();
}

SequencerFrame Blazonet::runSequencer(const fx::FrameContext& frame) {
    SequencerInput in;
    in.beats = frame.beats;
    in.deltaTime = frame.deltaTime;
    in.changeEvery = optionIndex(h.changeEvery);
    in.look = optionIndex(h.look);
    in.wordLayer = optionIndex(h.wordLayer);
    in.wordGaps = value(h.wordGaps);
    in.nextFired = consumeEvent(h.next);
    return sequencer.advance(in);
}

void Blazonet::syncWordList() {
    const uint64_t revision = textRevision(h.words);
    if (revision == wordsRevision && !wordList.empty()) return;
    wordsRevision = revision;
    parseWordList(text(h.words), wordList);
}

bool Blazonet::InitEffectGL() { return true; }

void Blazonet::DeInitEffectGL() {}

void Blazonet::RenderEffect(const fx::FrameContext& frame) {
    runSequencer(frame);
    syncWordList();
}

} // namespace blazonet
