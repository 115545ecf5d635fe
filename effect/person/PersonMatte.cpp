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
bool makeNet(fx::nn::GlNet& net, NetShape shape, PixelSize& inputSize, std::string& why) {
    const ModelBytes bytes = embeddedPersonNet(netFor(shape));
    fx::nn::NetModel model;
    std::string error;
    if (!fx::nn::parseNetModel(bytes.data, bytes.size, model, error)) {
        why = "its model is unreadable: " + error;
        return false;
    }
    inputSize = {model.input.w, model.input.h};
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
    for (auto& net : nets)
        net.release();
    for (auto& size : netInput)
        size = PixelSize{};
    programsBuilt = false;
    failed = false;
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
    if (missing.empty() && net.draws.empty() && !makeNet(net, shape, netInput[int(shape)], why))
        missing = "the person net (" + why + ")";
    if (missing.empty() &&
        !refiner.ensureTargets({outputWidth, outputHeight}, netInput[int(shape)])) {
        missing = "its render targets";
    }
    if (!missing.empty()) {
        fx::logMessage("[WemFX] person matte off: could not make %s\n", missing.c_str());
        failed = true;
        return 0;
    }

    refiner.drawGuide(gl, inputTexture, maxU, maxV);
    net.run(gl, refiner.drawModelInput(gl, inputTexture, maxU, maxV));
    return refiner.refine(gl, net.outputTexture(), inputTexture, maxU, maxV, deltaTime,
                          firstFrameOfKey);
}

size_t PersonMatte::gpuBytes() const {
    size_t bytes = refiner.gpuBytes();
    for (const auto& net : nets)
        bytes += net.textureBytes + net.weightBytes;
    return bytes;
}

} // namespace blazonet::person
