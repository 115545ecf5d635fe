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

bool makeNet(fx::nn::GlNet& net, NetShape shape, PixelSize& inputSize) {
    const ModelBytes bytes = embeddedPersonNet(netFor(shape));
    fx::nn::NetModel model;
    std::string error;
    if (!fx::nn::parseNetModel(bytes.data, bytes.size, model, error)) {
        fx::logMessage("[WemFX] person net model unreadable: %s\n", error.c_str());
        return false;
    }
    inputSize = {model.input.w, model.input.h};
    return net.create(model);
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

uint32_t PersonMatte::update(uint32_t inputTexture, float maxU, float maxV, int outputWidth,
                             int outputHeight, float deltaTime, bool firstFrameOfKey) {
    if (failed || inputTexture == 0 || outputWidth <= 0 || outputHeight <= 0) return 0;
    const char* missing = nullptr;
    if (!programsBuilt) {
        programsBuilt = refiner.createPrograms(sources);
        if (!programsBuilt) missing = "its programs";
    }
    const NetShape shape = netShapeFor(outputWidth, outputHeight);
    fx::nn::GlNet& net = nets[int(shape)];
    if (!missing && net.draws.empty() && !makeNet(net, shape, netInput[int(shape)])) {
        missing = "the person net";
    }
    if (!missing && !refiner.ensureTargets({outputWidth, outputHeight}, netInput[int(shape)])) {
        missing = "its render targets";
    }
    if (missing) {
        fx::logMessage("[WemFX] person matte off: could not make %s\n", missing);
        failed = true;
        return 0;
    }

    GLint vertexArray = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    refiner.drawGuide(inputTexture, maxU, maxV);
    net.run(refiner.drawModelInput(inputTexture, maxU, maxV));
    const uint32_t matte =
        refiner.refine(net.outputTexture(), inputTexture, maxU, maxV, deltaTime, firstFrameOfKey);
    glBindVertexArray(GLuint(vertexArray));
    return matte;
}

size_t PersonMatte::gpuBytes() const {
    size_t bytes = refiner.gpuBytes();
    for (const auto& net : nets)
        bytes += net.textureBytes + net.weightBytes;
    return bytes;
}

} // namespace blazonet::person
