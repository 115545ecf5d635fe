#include "effect/Blazonet.h"

#include "effect/Shaders.h"

namespace blazonet {

const fx::PluginDescriptor Blazonet::kDescriptor = {"wem-fx-blazonet", "Wem FX Blazonet", "1.0.1",
                                                    0};

Blazonet::Blazonet() : fx::FxPlugin(kDescriptor) {
    registerParameters();
}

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

bool Blazonet::InitEffectGL() {
    // The first program that fails ends initialisation; the builder has logged why.
    return backgroundProgram.build(shaders::bg_frag, "bn_bg") &&
           performerProgram.build(shaders::person_frag, "bn_person") &&
           wordRenderer.buildProgram() && floorDetection.buildColumnsProgram() &&
           floorDetection.buildFeetProgram() && wordRenderer.createBatch();
}

void Blazonet::DeInitEffectGL() {
    backgroundProgram.release();
    performerProgram.release();
    wordRenderer.release();
    floorDetection.release();
}

SubjectKey Blazonet::subjectKey() const {
    return {optionIndex(h.subjectKey), value(h.keyThreshold), value(h.keySoftness)};
}

BackgroundSettings Blazonet::backgroundSettings(const SequencerFrame& step) const {
    BackgroundSettings s;
    s.color = backgroundColor(optionIndex(h.background), step.lookIndex, sequencer.stepIndex,
                              color(h.accentColor), color(h.backgroundColor));
    s.flash = step.flashEnvelope * value(h.beatFlash);
    s.shadow = value(h.mix) * value(h.floorShadow);
    s.shadowLength = value(h.shadowLength);
    s.shadowSlope = value(h.shadowSlope);
    s.floorY = value(h.floorY);
    return s;
}

PerformerSettings Blazonet::performerSettings(const SequencerFrame& step) const {
    PerformerSettings s;
    s.look = step.lookIndex;
    s.accent = color(h.accentColor);
    s.posterThreshold = value(h.posterThreshold);
    s.posterDetail = value(h.posterDetail);
    s.rimWidth = value(h.rimWidth);
    s.offsetX = value(h.offsetX);
    s.offsetY = value(h.offsetY);
    return s;
}

WordStyle Blazonet::wordStyle() const {
    WordStyle s;
    s.size = value(h.wordSize);
    s.width = value(h.wordWidth);
    s.y = value(h.wordY);
    s.x = value(h.wordX);
    s.layout = optionIndex(h.wordLayout);
    s.motion = optionIndex(h.wordMotion);
    s.color = color(h.wordColor);
    return s;
}

bool Blazonet::runAutoFloor(const fx::FrameContext& frame, const SubjectKey& key) {
    if (!flag(h.autoFloor) || key.mode == kWholePicture) return false;
    floorDetection.run(glState, frame, key);
    return true;
}

bool Blazonet::wordThisFrame(const SequencerFrame& step) const {
    return flag(h.showWords) && !wordList.empty() && wordRenderer.canDraw() &&
           value(h.mix) > 0.001f && step.stepHasWord;
}

void Blazonet::drawWord(const fx::FrameContext& frame) {
    wordRenderer.drawWord(glState, frame, wordList, sequencer.stepIndex, sequencer.stepTime,
                          wordStyle());
}

void Blazonet::RenderEffect(const fx::FrameContext& frame) {
    const SequencerFrame step = runSequencer(frame);
    syncWordList();
    wordRenderer.syncFont(optionIndex(h.font));

    const SubjectKey key = subjectKey();
    const BackgroundSettings background = backgroundSettings(step);
    const bool autoFloorRan = runAutoFloor(frame, key);
    drawBackground(glState, backgroundProgram, frame, key, background,
                   floorDetection.estimateTexture(), autoFloorRan);

    const bool word = wordThisFrame(step);
    if (word && !step.wordsInFront) drawWord(frame);
    if (background.shadow > 0.001f) drawFloorShadow(glState, backgroundProgram, frame);
    glState.bindTexture(3, 0); // the floor estimate is done with

    drawPerformer(glState, performerProgram, frame, key, performerSettings(step));
    if (word && step.wordsInFront) drawWord(frame);
    glState.blendOff();

    const float mix = value(h.mix);
    if (mix < 0.999f) drawMix(glState, performerProgram, frame, mix);
}

} // namespace blazonet
