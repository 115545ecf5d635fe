/*
 * Implements the effect on top of fx::FxPlugin. The constructor registers every parameter from
 * parameterTable(). RenderEffect runs each frame: it reads the settings, advances the sequencer,
 * syncs the word list and font, then draws the layers in order. GL programs are built lazily per
 * key source and tracked in families, which InitEffectGL resets to Untried. A source whose build
 * fails stays Failed until the next InitEffectGL, and DeInitEffectGL releases the matte, floor
 * detection, shadow, performer and word renderer.
 */
#include "effect/Blazonet.h"

#include "effect/Background.h"
#include "effect/Keys.h"
#include "fx/Log.h"

namespace blazonet {

const fx::PluginDescriptor Blazonet::kDescriptor = {"wem-fx-blazonet", "Wem FX Blazonet", "1.0.1",
                                                    0};

Blazonet::Blazonet() : fx::FxPlugin(kDescriptor) {
    registerParameters();
}

void Blazonet::registerParameters() {
    using Kind = fx::ParameterKind;
    for (const ParameterRow& row : parameterTable()) {
        int32_t handle = -1;
        switch (row.kind) {
        case Kind::Float:
            handle = addFloat(row.name, row.defaultValue, row.minimum, row.maximum, row.group);
            break;
        case Kind::Option:
            handle = addOption(row.name, row.options(), int32_t(row.defaultValue), row.group);
            break;
        case Kind::Bool:
            handle = addBool(row.name, fx::isOn(row.defaultValue), row.group);
            break;
        case Kind::Event:
            handle = addEvent(row.name, row.group);
            break;
        case Kind::Text:
            handle = addText(row.name, row.defaultText, row.group);
            break;
        default:
            // Any kind not matched above is registered as a colour.
            handle = addColor(row.name, row.defaultColor.r, row.defaultColor.g, row.defaultColor.b,
                              row.group);
            break;
        }
        // rowHandles keeps table order, so readSettings can find a row's handle by its index. Rows
        // that name a Handles member also store the handle there for direct use, as handles.words
        // and handles.next are used.
        rowHandles.push_back(handle);
        if (const auto* field = std::get_if<int32_t Handles::*>(&row.field))
            handles.*(*field) = handle;
    }
    finishParameters();
}

Settings Blazonet::readSettings() const {
    // Component n of a row is read at that row's handle plus n, so a row's components must sit at
    // consecutive handles.
    return settingsFrom(
        [&](size_t row, int component) { return value(rowHandles[row] + component); });
}

SequencerFrame Blazonet::runSequencer(const fx::FrameContext& frame, const Settings& s) {
    // consumeEvent takes the pending Next trigger for this frame. The bar layout is copied from
    // the host frame after the input is built.
    SequencerInput in =
        sequencerInputOf(s, frame.beats, frame.deltaTime, consumeEvent(handles.next));
    in.beatsPerBar = frame.beatsPerBar;
    in.bars = frame.bars;
    return sequencer.advance(in);
}

void Blazonet::syncWordList() {
    const uint64_t revision = textRevision(handles.words);
    // The text is reparsed only when the Words revision has changed; an empty list is reparsed
    // every frame, even when the revision is unchanged.
    if (revision == wordsRevision && !wordList.empty()) return;
    wordsRevision = revision;
    parseWordList(text(handles.words), wordList);
}

bool Blazonet::InitEffectGL() {
    // Every key source starts Untried, so programs are built again on the first frame that needs
    // them after a new context.
    families.fill(ProgramFamily::Untried);
    personKeyOn = false;
    personMatte.create();
    return wordRenderer.createBatch();
}

bool Blazonet::ensureFamily(KeySource source) {
    ProgramFamily& family = families[source];
    // Built and Warm both count as usable. Only a failed build returns false, and that answer
    // holds until InitEffectGL. The word program belongs only to the pixel-key family, which
    // RenderEffect ensures first on every frame.
    if (family == ProgramFamily::Untried) {
        // The first program that fails ends the attempt.
        const bool built = floorDetection.build(source) && shadow.build(source) &&
                           performer.build(source) &&
                           (source != kPixelKey || wordRenderer.buildProgram());
        family = built ? ProgramFamily::Built : ProgramFamily::Failed;
    }
    return family != ProgramFamily::Failed;
}

void Blazonet::DeInitEffectGL() {
    personMatte.release();
    floorDetection.release();
    shadow.release();
    performer.release();
    wordRenderer.release();
}

bool Blazonet::wordThisFrame(const Settings& s, const SequencerFrame& step) const {
    return s.showWords && !wordList.empty() && wordRenderer.canDraw() && s.mix > 0.001f &&
           step.stepHasWord;
}

void Blazonet::drawWord(const fx::FrameContext& frame, const Settings& s) {
    wordRenderer.drawWord(bracket, frame, wordList, sequencer.stepIndex, sequencer.stepTime,
                          wordStyleOf(s));
}

void Blazonet::warmUpPrograms(const FrameInputs& in) {
    // Draws the shadow and performer once into a 1×1 viewport, then restores the full output
    // viewport; marking the family Warm keeps this to once per build.
    bracket.bindHostTarget(1, 1);
    shadow.draw(bracket, fullscreen, in, floorDetection.estimateTexture());
    performer.warmUp(bracket, fullscreen, in);
    bracket.bindHostTarget(in.frame.outputWidth, in.frame.outputHeight);
    families[in.keySource()] = ProgramFamily::Warm;
}

uint32_t Blazonet::personKeyMatte(const fx::FrameContext& frame, const Settings& s) {
    // first is true when the person key was off on the previous frame, which includes the first
    // frame after InitEffectGL, and it is passed on to the matte update.
    const bool first = !personKeyOn;
    personKeyOn = s.subjectKey == kPersonKey;
    if (!personKeyOn) return 0;
    const KeySource source = keySourceOf(kPersonKey);
    const bool firstTry = families[source] == ProgramFamily::Untried;
    if (!ensureFamily(source)) {
        // The failure is logged only on the first attempt; later frames return 0 quietly because
        // the family stays Failed.
        if (firstTry) fx::logItem(fx::LogItem::PersonKeyOff);
        return 0;
    }
    const uint32_t matte =
        personMatte.update(bracket, frame.inputTexture, frame.inputMaxU, frame.inputMaxV,
                           frame.outputWidth, frame.outputHeight, frame.deltaTime, first);
    return matte; // the matte passes' bindings are the bracket's to put back
}

// Back to front: floor estimate (off screen), background, word behind, floor shadow,
// performer, word in front, then the cross-fade with the input.
bool Blazonet::RenderEffect(const fx::FrameContext& frame) {
    if (!ensureFamily(kPixelKey)) return false; // with the programs every key shares
    Settings s = readSettings();
    const SequencerFrame step = runSequencer(frame, s);
    syncWordList();
    wordRenderer.syncFont(s.font);

    const uint32_t person = personKeyMatte(frame, s);
    // A person key whose matte came back 0 is replaced by fallbackKey() before FrameInputs is
    // built, so the rest of the frame uses a key with programs.
    if (s.subjectKey == kPersonKey && person == 0) s.subjectKey = fallbackKey();
    FrameInputs in{frame, s};
    if (!ensureFamily(in.keySource())) return false;
    in.keyMatte = person;
    // Floor estimation runs only with Auto Floor on and a key that has a floor. It renders off
    // screen, which is why the host target is bound again next.
    if (s.autoFloor && keyHasFloor(s.subjectKey))
        in.floorEstimated = floorDetection.run(bracket, fullscreen, in);

    bracket.bindHostTarget(frame.outputWidth, frame.outputHeight);
    // The warm-up pixel must lie inside the output, where the background covers it.
    if (families[in.keySource()] == ProgramFamily::Built && frame.outputWidth > 0 &&
        frame.outputHeight > 0)
        warmUpPrograms(in);
    // The colour uses sequencer.stepIndex after this frame's advance, so BlackEveryThirdStep
    // follows the word steps.
    const Rgba color = backgroundColor(s.background, step.lookIndex, sequencer.stepIndex,
                                       s.accentColor, s.backgroundColor);
    drawBackground(bracket, flashedBackground(color, step.flashEnvelope * s.beatFlash),
                   frame.outputWidth, frame.outputHeight);

    const bool word = wordThisFrame(s, step);
    if (word && !step.wordsInFront) drawWord(frame, s);
    // The shadow pass is skipped when its opacity is 0.001 or below, and the mix pass below is
    // skipped when Mix is 0.999 or above.
    if (FloorShadow::opacity(s) > 0.001f)
        shadow.draw(bracket, fullscreen, in, floorDetection.estimateTexture());
    performer.draw(bracket, fullscreen, in, step.lookIndex);
    if (word && step.wordsInFront) drawWord(frame, s);
    if (s.mix < 0.999f) performer.drawMix(bracket, fullscreen, in);
    // Blending is left off for the host after the last pass.
    bracket.blendOff();
    return true;
}

} // namespace blazonet
