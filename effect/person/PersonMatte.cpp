/*
 * Runs the person key once a frame through update. update first makes, lazily and in order, the
 * refiner's programs, the net for the frame's shape, the refiner targets, the stage passes with
 * the timer, and the stage frame targets. Any failure is logged once and sets failed, and every
 * later update returns 0 until release. A frame then draws the guide, restarts the tracker on a
 * new key or aspect, feeds landed answers to the tracker, and sets the pace from measured costs.
 * It then runs that many stage works and the finder, and refines either the whole-frame
 * probability or the composite of people.
 */
#include "effect/person/PersonMatte.h"

#include <algorithm>
#include <string>

#include "effect/person/EmbeddedPersonNet.h"
#include "fx/Log.h"
#include "fx/gl/Gl.h"
#include "fx/nn/NetModel.h"

namespace blazonet::person {

namespace {

// Without headroom the finder still runs beside the tracker's one net run, this share of a
// square-net run a frame: a run about every 20 frames, the frame's cost up by half a run.
constexpr double kFinderShareOfRun = 0.5;

PersonNet netFor(NetShape shape) {
    return shape == NetShape::Square ? PersonNet::Square : PersonNet::Landscape;
}

// False with the reason in `error`.
bool makeNet(fx::nn::GlNet& net, NetShape shape, PixelSize& inputSize, PixelSize& outputSize,
             std::string& error) {
    // The input and output sizes are stored before net.create, so they hold the model's sizes even
    // when creation fails.
    const ModelBytes bytes = embeddedPersonNet(netFor(shape));
    fx::nn::NetModel model;
    if (!fx::nn::parseNetModel(bytes.data, bytes.size, model, error)) {
        error = "its model is unreadable: " + error;
        return false;
    }
    inputSize = {model.input.w, model.input.h};
    const fx::nn::Shape output = fx::nn::tensorShape(model, model.output);
    outputSize = {output.w, output.h};
    if (net.create(model)) return true;
    error = net.error;
    return false;
}

} // namespace

void PersonMatte::create() {
    sources = embeddedMatteSources();
}

// stageAspect returns to 0, and update's aspect is always positive, so the next update restarts
// the tracker. The cleared flags make every part rebuild.
void PersonMatte::release() {
    refiner.release();
    stage.release();
    light.release();
    finder.release();
    timer.release();
    finderTried = false;
    pace = StagePace{};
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
    // Drains every grid that has landed. Sweep tiles go to sweepAnswered, and person runs go to
    // personAnswered with their id and window.
    while (stage.readback.takeReady(answer)) {
        if (answer.kind == StageAnswerKind::Sweep)
            tracker.sweepAnswered(answer.grid);
        else
            tracker.personAnswered(answer.id, answer.window, answer.grid);
    }
    FoundPerson found[kMaxFinderPeople];
    const int count = finder.takePeople(found, kMaxFinderPeople);
    // A negative count means the tracker is not called with finder boxes this frame.
    if (count < 0) return;
    FrameBox boxes[kMaxFinderPeople];
    for (int i = 0; i < count; ++i)
        boxes[i] = found[i].box;
    tracker.finderAnswered(boxes, count);
}

// Counts the square net's multiply-adds over its draws. Before that net exists it has no draws, so
// a tenth of the finder's run work stands in, then half of that is taken.
double PersonMatte::finderFloorWork() const {
    const fx::nn::GlNet& square = nets[int(NetShape::Square)];
    double work = 0;
    for (const fx::nn::GlNetDraw& d : square.draws)
        work += fx::nn::drawMultiplyAdds(d);
    return kFinderShareOfRun * (work > 0 ? work : finder.runWork() / 10);
}

void PersonMatte::makeFinder() {
    if (finderTried) return;
    // Set before create, so a failing finder is tried and logged only once.
    finderTried = true;
    std::string why;
    if (finder.create(why)) return;
    fx::logItem(fx::LogItem::FinderOff, {why});
}

void PersonMatte::runFinder(fx::FrameBracket& gl, uint32_t inputTexture, float maxU, float maxV,
                            double work) {
    // Made after the square net (the key's first tile or person run), so that the key's first
    // frame costs no more than before.
    if (nets[int(NetShape::Square)].draws.empty()) return;
    makeFinder();
    // A finder that failed to build has no draws and is skipped silently each frame.
    if (finder.net.draws.empty()) return;
    timer.begin(StageTimed::Finder, work);
    finder.advance(gl, stage, inputTexture, maxU, maxV, stageAspect, work);
    timer.end();
}

uint32_t PersonMatte::netPicture(fx::FrameBracket& gl, uint32_t window, PixelSize size,
                                 LitWindow which) {
    if (!normaliseLight) return window;
    // The light passes are made on first use; returning 0 makes runStage stop the key.
    if (light.vertexArray == 0 && !light.create()) return 0;
    return light.normalise(gl, window, size, which);
}

bool PersonMatte::runStage(fx::FrameBracket& gl, const StageWork& work, NetShape wholeShape,
                           uint32_t inputTexture, float maxU, float maxV, std::string& error) {
    const bool lastOfSweep = work.run == StageRun::Sweep && work.endsSweep;
    // The first sweep tile runs the whole-frame net on the refiner's net input. Its answer is kept
    // as the whole-frame answer and also pasted as a sweep tile, and this run is not timed.
    if (work.run == StageRun::Sweep && work.index == 0) {
        fx::nn::GlNet& net = nets[int(wholeShape)];
        const uint32_t lit = netPicture(gl, refiner.drawModelInput(gl, inputTexture, maxU, maxV),
                                        netInput[int(wholeShape)], LitWindow::WholeFrame);
        if (lit == 0) {
            error = "its light passes";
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
    // The square net is built once; later calls find its draws non-empty.
    if (net.draws.empty() &&
        !makeNet(net, NetShape::Square, netInput[square], netOutput[square], error)) {
        error = "the square person net (" + error + ")";
        return false;
    }
    // The crop targets are checked on every call and are remade when sizes differ.
    if (!stage.ensureCropTargets(netInput[square], netOutput[square])) {
        error = "its crop targets";
        return false;
    }
    const uint32_t lit = netPicture(gl, stage.drawCrop(gl, inputTexture, maxU, maxV, work.window),
                                    netInput[square], LitWindow::Crop);
    if (lit == 0) {
        error = "its light passes";
        return false;
    }
    timer.begin(StageTimed::NetRun);
    net.run(gl, lit);
    timer.end();
    // Sweep tiles are pasted into the sweep grid, and person runs are kept under the person's
    // index and id.
    if (work.run == StageRun::Sweep)
        stage.pasteIntoSweep(gl, net.outputTexture(), work.window, lastOfSweep);
    else
        stage.keepPersonAnswer(gl, work.index, net.outputTexture(), work.id, work.window);
    return true;
}

uint32_t PersonMatte::update(fx::FrameBracket& gl, uint32_t inputTexture, float maxU, float maxV,
                             int outputWidth, int outputHeight, float deltaTime,
                             bool firstFrameOfKey) {
    // Invalid input or an earlier failure returns 0 without touching GL.
    if (failed || inputTexture == 0 || outputWidth <= 0 || outputHeight <= 0) return 0;
    std::string error;
    if (!programsBuilt) {
        programsBuilt = refiner.createPrograms(sources);
        if (!programsBuilt) error = "its programs";
    }
    const NetShape shape = netShapeFor(outputWidth, outputHeight);
    fx::nn::GlNet& net = nets[int(shape)];
    if (error.empty() && net.draws.empty() &&
        !makeNet(net, shape, netInput[int(shape)], netOutput[int(shape)], error))
        error = "the person net (" + error + ")";
    if (error.empty() &&
        !refiner.ensureTargets({outputWidth, outputHeight}, netInput[int(shape)])) {
        error = "its render targets";
    }
    if (error.empty() && !stageBuilt) {
        stageBuilt = stage.createPrograms() && timer.create();
        if (!stageBuilt) error = "its stage passes";
    }
    // This float aspect is compared exactly with stageAspect, so any change in output shape
    // restarts tracking.
    const float aspect = float(outputWidth) / float(outputHeight);
    if (error.empty() &&
        !stage.ensureFrameTargets({netOutput[int(shape)], sweepGridWidth(aspect), refiner.guide})) {
        error = "its render targets";
    }
    if (!error.empty()) {
        fx::logItem(fx::LogItem::PersonMatteOff, {error});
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
    timer.collect();
    // Only tracker entries with a non-zero id count as followed.
    int followed = 0;
    for (const StagePerson& p : tracker.people)
        followed += p.id != 0;
    // deltaTime is in seconds and is turned into milliseconds for the pace.
    pace = stagePace(timer.costs, 1000.0 * deltaTime, followed, finder.runWork());
    for (int run = 0; run < pace.netRuns; ++run) {
        // Only the first run receives the frame's delta time, so the tracker's clock advances once
        // per frame however many runs there are.
        const StageWork work = tracker.next(run == 0 ? deltaTime : 0.0f);
        if (!runStage(gl, work, shape, inputTexture, maxU, maxV, error)) {
            fx::logItem(fx::LogItem::PersonMatteOff, {error});
            failed = true;
            return 0;
        }
    }
    // The finder gets at least its floor work even when the pace gives it less.
    runFinder(gl, inputTexture, maxU, maxV, std::max(pace.finderWork, finderFloorWork()));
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
