#include "effect/Blazonet.h"

#include "effect/Background.h"
#include "effect/Keys.h"
#include "fx/Log.h"

#include <type_traits>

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
            handle = addBool(row.name, row.defaultValue > 0.5f, row.group);
            break;
        case Kind::Event:
            handle = addEvent(row.name, row.group);
            break;
        case Kind::Text:
            handle = addText(row.name, row.defaultText, row.group);
            break;
        default:
            handle = addColor(row.name, row.defaultColor.r, row.defaultColor.g, row.defaultColor.b,
                              row.group);
            break;
        }
        rowHandles.push_back(handle);
        if (const auto* field = std::get_if<int32_t Handles::*>(&row.field))
            handles.*(*field) = handle;
    }
    finishParameters();
}

Settings Blazonet::readSettings() const {
    Settings s{};
    const std::vector<ParameterRow>& table = parameterTable();
    for (size_t i = 0; i < table.size(); ++i) {
        const int32_t handle = rowHandles[i];
        std::visit(
            [&](auto field) {
                using Field = decltype(field);
                if constexpr (std::is_same_v<Field, float Settings::*>) s.*field = value(handle);
                if constexpr (std::is_same_v<Field, int32_t Settings::*>)
                    s.*field = optionIndex(handle);
                if constexpr (std::is_same_v<Field, bool Settings::*>) s.*field = flag(handle);
                if constexpr (std::is_same_v<Field, fx::Rgb Settings::*>) s.*field = color(handle);
            },
            table[i].field);
    }
    return s;
}

SequencerFrame Blazonet::runSequencer(const fx::FrameContext& frame, const Settings& s) {
    SequencerInput in;
    in.beats = frame.beats;
    in.beatsPerBar = frame.beatsPerBar;
    in.bars = frame.bars;
    in.deltaTime = frame.deltaTime;
    in.changeEvery = s.changeEvery;
    in.look = s.look;
    in.wordLayer = s.wordLayer;
    in.wordGaps = s.wordGaps;
    in.nextFired = consumeEvent(handles.next);
    return sequencer.advance(in);
}

void Blazonet::syncWordList() {
    const uint64_t revision = textRevision(handles.words);
    if (revision == wordsRevision && !wordList.empty()) return;
    wordsRevision = revision;
    parseWordList(text(handles.words), wordList);
}

bool Blazonet::InitEffectGL() {
    programsTried = programsBuilt = false;
    programsWarm[kPixelKey] = programsWarm[kPersonMatteKey] = false;
    personProgramsTried = personProgramsBuilt = personKeyOn = false;
    personMatte.create();
    return wordRenderer.createBatch();
}

bool Blazonet::ensurePrograms() {
    if (programsTried) return programsBuilt;
    programsTried = true;
    // The first program that fails ends the attempt; the builder has logged why.
    programsBuilt = floorDetection.build(kPixelKey) && shadow.build(kPixelKey) &&
                    performer.build(kPixelKey) && wordRenderer.buildProgram();
    return programsBuilt;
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
    WordStyle style;
    style.size = s.wordSize;
    style.width = s.wordWidth;
    style.y = s.wordY;
    style.x = s.wordX;
    style.layout = s.wordLayout;
    style.motion = s.wordMotion;
    style.color = s.wordColor;
    wordRenderer.drawWord(bracket, frame, wordList, sequencer.stepIndex, sequencer.stepTime, style);
}

void Blazonet::warmUpPrograms(const FrameInputs& in) {
    bracket.bindHostTarget(1, 1);
    shadow.draw(bracket, fullscreen, in, floorDetection.estimateTexture());
    performer.warmUp(bracket, fullscreen, in);
    bracket.bindHostTarget(in.frame.outputWidth, in.frame.outputHeight);
    programsWarm[in.keySource] = true;
}

uint32_t Blazonet::personKeyMatte(const fx::FrameContext& frame, const Settings& s) {
    const bool first = !personKeyOn;
    personKeyOn = s.subjectKey == kPersonKey;
    if (!personKeyOn) return 0;
    if (!personProgramsTried) {
        personProgramsTried = true;
        personProgramsBuilt = floorDetection.build(kPersonMatteKey) &&
                              shadow.build(kPersonMatteKey) && performer.build(kPersonMatteKey);
        if (!personProgramsBuilt)
            fx::logMessage("[WemFX] person key unavailable: its programs failed to build; "
                           "keying the whole picture\n");
    }
    if (!personProgramsBuilt) return 0;
    const uint32_t matte =
        personMatte.update(frame.inputTexture, frame.inputMaxU, frame.inputMaxV, frame.outputWidth,
                           frame.outputHeight, frame.deltaTime, first);
    // The matte passes leave textures on units 0 to 3; the bracket unbinds them at the end.
    bracket.bindTexture(3, 0);
    return matte;
}

// Back to front: floor estimate (off screen), background, word behind, floor shadow,
// performer, word in front, then the cross-fade with the input.
bool Blazonet::RenderEffect(const fx::FrameContext& frame) {
    if (!ensurePrograms()) return false;
    Settings s = readSettings();
    const SequencerFrame step = runSequencer(frame, s);
    syncWordList();
    wordRenderer.syncFont(s.font);

    const uint32_t person = personKeyMatte(frame, s);
    if (s.subjectKey == kPersonKey && person == 0) s.subjectKey = kWholePicture;
    FrameInputs in{frame, s};
    in.keySource = keySourceOf(s.subjectKey);
    in.personMatte = person;
    if (s.autoFloor && s.subjectKey != kWholePicture)
        in.floorEstimated = floorDetection.run(bracket, fullscreen, in);

    bracket.bindHostTarget(frame.outputWidth, frame.outputHeight);
    // The warm-up pixel must lie inside the output, where the background covers it.
    if (!programsWarm[in.keySource] && frame.outputWidth > 0 && frame.outputHeight > 0)
        warmUpPrograms(in);
    const Rgba color = backgroundColor(s.background, step.lookIndex, sequencer.stepIndex,
                                       s.accentColor, s.backgroundColor);
    drawBackground(bracket, flashedBackground(color, step.flashEnvelope * s.beatFlash),
                   frame.outputWidth, frame.outputHeight);

    const bool word = wordThisFrame(s, step);
    if (word && !step.wordsInFront) drawWord(frame, s);
    if (FloorShadow::opacity(s) > 0.001f)
        shadow.draw(bracket, fullscreen, in, floorDetection.estimateTexture());
    performer.draw(bracket, fullscreen, in, step.lookIndex);
    if (word && step.wordsInFront) drawWord(frame, s);
    if (s.mix < 0.999f) performer.drawMix(bracket, fullscreen, in);
    bracket.blendOff();
    return true;
}

} // namespace blazonet
