#include "effect/person/PersonMatte.h"

#include <string>

#include "effect/person/EmbeddedPersonNet.h"
#include "fx/Log.h"
#include "fx/gl/Gl.h"
#include "fx/nn/NetModel.h"

namespace blazonet::person {

namespace {

PersonNet netFor(NetShape shape) {
    return shape == NetShape::Square ? PersonNet::Square : PersonNet::Landscape;
}

// False with the reason in `why`.
bool makeNet(fx::nn::GlNet& net, NetShape shape, PixelSize& inputSize, PixelSize& outputSize,
             std::string& why) {
    const ModelBytes bytes = embeddedPersonNet(netFor(shape));
    fx::nn::NetModel model;
    std::string error;
    if (!fx::nn::parseNetModel(bytes.data, bytes.size, model, error)) {
        why = "its model is unreadable: " + error;
        return false;
    }
    inputSize = {model.input.w, model.input.h};
    const fx::nn::Shape output = fx::nn::tensorShape(model, model.output);
    outputSize = {output.w, output.h};
    if (net.create(model)) return true;
    why = net.failure;
    return false;
}

} // namespace

void PersonMatte::create() {
    sources = embeddedMatteSources();
}

void PersonMatte::release() {
    refiner.release();
    stage.release();
    light.release();
    for (auto& net : nets)
        net.release();
    for (auto& size : netInput)
        size = PixelSize{};
    for (auto& size : netOutput)
        size = PixelSize{};
    stageAspect = 0;
    programsBuilt = false;
    stageBuilt = false;
    failed = false;
}

void PersonMatte::takeAnswers() {
    StageAnswer answer;
    while (stage.readback.takeReady(answer)) {
        if (answer.kind == StageAnswerKind::Sweep)
            tracker.sweepAnswered(answer.grid);
        else
            tracker.personAnswered(answer.id, answer.window, answer.grid);
    }
}

uint32_t PersonMatte::netPicture(fx::FrameBracket& gl, uint32_t window, PixelSize size,
                                 LitWindow which) {
    if (!normaliseLight) return window;
    if (light.vertexArray == 0 && !light.create()) return 0;
    return light.normalise(gl, window, size, which);
}

bool PersonMatte::runStage(fx::FrameBracket& gl, const StageWork& work, NetShape wholeShape,
                           uint32_t inputTexture, float maxU, float maxV, std::string& missing) {
    const bool lastOfSweep = work.run == StageRun::Sweep && work.index == tracker.sweepCount - 1;
    if (work.run == StageRun::Sweep && work.index == 0) {
        fx::nn::GlNet& net = nets[int(wholeShape)];
        const uint32_t lit = netPicture(gl, refiner.drawModelInput(gl, inputTexture, maxU, maxV),
                                        netInput[int(wholeShape)], LitWindow::WholeFrame);
        if (lit == 0) {
            missing = "its light passes";
            return false;
        }
        net.run(gl, lit);
        stage.keepWholeAnswer(gl, net.outputTexture());
        stage.pasteIntoSweep(gl, net.outputTexture(), work.window, lastOfSweep);
        return true;
    }
    // The square net runs on windows; it is made the first time one is asked for, after the
    // first frame (which only needs the whole-frame net), so the key's first frame costs no more.
    constexpr int square = int(NetShape::Square);
    fx::nn::GlNet& net = nets[square];
    std::string why;
    if (net.draws.empty() &&
        !makeNet(net, NetShape::Square, netInput[square], netOutput[square], why)) {
        missing = "the square person net (" + why + ")";
        return false;
    }
    if (!stage.ensureCropTargets(netInput[square], netOutput[square])) {
        missing = "its crop targets";
        return false;
    }
    const uint32_t lit = netPicture(gl, stage.drawCrop(gl, inputTexture, maxU, maxV, work.window),
                                    netInput[square], LitWindow::Crop);
    if (lit == 0) {
        missing = "its light passes";
        return false;
    }
    net.run(gl, lit);
    if (work.run == StageRun::Sweep)
        stage.pasteIntoSweep(gl, net.outputTexture(), work.window, lastOfSweep);
    else
        stage.keepPersonAnswer(gl, work.index, net.outputTexture(), work.id, work.window);
    return true;
}

uint32_t PersonMatte::update(fx::FrameBracket& gl, uint32_t inputTexture, float maxU, float maxV,
                             int outputWidth, int outputHeight, float deltaTime,
                             bool firstFrameOfKey) {
    if (failed || inputTexture == 0 || outputWidth <= 0 || outputHeight <= 0) return 0;
    std::string missing;
    if (!programsBuilt) {
        programsBuilt = refiner.createPrograms(sources);
        if (!programsBuilt) missing = "its programs";
    }
    const NetShape shape = netShapeFor(outputWidth, outputHeight);
    fx::nn::GlNet& net = nets[int(shape)];
    std::string why;
    if (missing.empty() && net.draws.empty() &&
        !makeNet(net, shape, netInput[int(shape)], netOutput[int(shape)], why))
        missing = "the person net (" + why + ")";
    if (missing.empty() &&
        !refiner.ensureTargets({outputWidth, outputHeight}, netInput[int(shape)])) {
        missing = "its render targets";
    }
    if (missing.empty() && !stageBuilt) {
        stageBuilt = stage.createPrograms();
        if (!stageBuilt) missing = "its stage passes";
    }
    const float aspect = float(outputWidth) / float(outputHeight);
    if (missing.empty() &&
        !stage.ensureFrameTargets({netOutput[int(shape)], sweepGridWidth(aspect), refiner.guide})) {
        missing = "its render targets";
    }
    if (!missing.empty()) {
        fx::logMessage("[WemFX] person matte off: could not make %s\n", missing.c_str());
        failed = true;
        return 0;
    }

    refiner.drawGuide(gl, inputTexture, maxU, maxV);
    if (firstFrameOfKey || aspect != stageAspect) {
        tracker.reset(aspect);
        stage.readback.forget();
        stage.clearSweep(gl);
        stageAspect = aspect;
    }
    takeAnswers();
    const StageWork work = tracker.next(deltaTime);
    if (!runStage(gl, work, shape, inputTexture, maxU, maxV, missing)) {
        fx::logMessage("[WemFX] person matte off: could not make %s\n", missing.c_str());
        failed = true;
        return 0;
    }
    const uint32_t prob =
        tracker.showsWholeFrame() ? stage.whole.color.id : stage.drawComposite(gl, tracker);
    return refiner.refine(gl, prob, inputTexture, maxU, maxV, deltaTime, firstFrameOfKey);
}

size_t PersonMatte::gpuBytes() const {
    size_t bytes = refiner.gpuBytes() + stage.gpuBytes() + light.gpuBytes();
    for (const auto& net : nets)
        bytes += net.textureBytes + net.weightBytes;
    return bytes;
}

} // namespace blazonet::person
