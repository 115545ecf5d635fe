// What the person matte costs on the headless context: the first use (programs, net and
// targets built, first frame drawn), then steady frames at 1920x1080 and 3840x2160 — the
// whole update, the matte's own passes without the net, the net alone, and each stage —
// next to a pass-through layer (the input composited premultiplied-over onto the output)
// timed in the same run. Also the GPU memory it holds and the heap allocations a steady
// frame makes. Wall time with glFinish, medians. Prints Markdown tables.
//
//   personmatte_bench [--frames N]
#include "support/AllocationCounter.h"
#include "effect/person/PersonMatte.h"
#include "fx/gl/GlFunctions.h"
#include "fx/gl/FrameBracket.h"
#include "fx/gl/Gl.h"
#include "fx/gl/ShaderProgram.h"
#include "host/HeadlessGl.h"
#include "host/HostGl.h"
#include "host/render/source/DemoPerformer.h"
#include "host/render/media/Pixels.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

using blazonet::person::PersonMatte;

// Fragment shader for the baseline layer: it samples uIn at vUV and writes the texel unchanged, so
// the layer costs one texture read per pixel plus the blend.
const char* kLayerShader = R"(#version 410 core
in vec2 vUV;
out vec4 fragColor;
uniform sampler2D uIn;
void main() {
    fragColor = texture(uIn, vUV);
}
)";

// Milliseconds on the steady clock since its epoch; only the difference between two calls means
// anything, which is how timed uses it.
double nowMs() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// Takes the samples by value, so sorting leaves the caller's vector untouched; an even count gives
// the upper middle element (1, 2, 3, 4 gives 3), and an empty one gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

/// Wall time of `work`, finished on the GPU side.
double timed(const std::function<void()>& work) {
    // Finishing first keeps GL work queued earlier out of this measurement; the second glFinish
    // makes the time cover the GPU completing the work, not just its queueing.
    glFinish();
    const double start = nowMs();
    work();
    glFinish();
    return nowMs() - start;
}

// One output size's input picture, output target and baseline program; create must succeed before
// drawLayer, and release frees all of them, including the vertex array.
struct Scene {
    int width = 0, height = 0;
    host::HostTexture input;
    host::HostFramebuffer output;
    fx::ShaderProgram layer;
    uint32_t vertexArray = 0;

    // Draws the demo figure at w x h and flips its rows bottom-up before the upload; it fails if
    // either target, the vertex array or the layer program cannot be made.
    bool create(int w, int h) {
        width = w;
        height = h;
        render::Image figure;
        render::drawDemoPerformer(figure, w, h, 1.0);
        std::vector<uint8_t> bottomUp;
        render::flipRows(figure.rgba.data(), w, h, bottomUp);
        if (!input.create(w, h, bottomUp.data()) || !output.create(w, h)) return false;
        glGenVertexArrays(1, &vertexArray);
        return vertexArray != 0 && layer.build(kLayerShader, "bench_layer");
    }
    void release() {
        input.release();
        output.release();
        layer.release();
        glDeleteVertexArrays(1, &vertexArray);
        vertexArray = 0;
    }

    /// One pass-through layer: the input premultiplied-over the output.
    void drawLayer() {
        // Premultiplied-over blending, turned off again after the draw, so blending is off when
        // the timed matte rows run.
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        glViewport(0, 0, width, height);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        layer.use();
        glUniform1i(layer.uniformLocation("uIn"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, input.id);
        glBindVertexArray(vertexArray);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDisable(GL_BLEND);
    }
};

// A table label and the work it times; every frame times the rows in list order.
struct Row {
    const char* label;
    std::function<void()> work;
};

// Measures one output size; all matte and net work runs between gl.beginFrame and gl.restore, with
// the first-use timings taken before the steady rows.
bool measureSize(int width, int height, int frames) {
    fx::FrameBracket gl; // the matte runs inside a frame, as in the effect
    Scene scene;
    if (!scene.create(width, height)) {
        std::fprintf(stderr, "personmatte_bench: cannot make the %dx%d scene\n", width, height);
        return false;
    }
    gl.beginFrame(0);
    // First use. The matte's own part first, on a stand-in answer, while the driver has
    // compiled none of its shaders; then the whole, where only the net is new to it.
    const float dt = 1.0f / 30.0f;
    // The refiner is built alone first, so its shader compiles are timed with nothing of it known
    // to the driver; it is released before the PersonMatte is created.
    blazonet::person::MatteRefiner alone;
    const blazonet::person::PixelSize model{256, 144};
    const double ownFirstUse = timed([&] {
        alone.createPrograms(blazonet::person::embeddedMatteSources());
        alone.ensureTargets({width, height}, model);
        alone.drawGuide(gl, scene.input.id, 1, 1);
        const uint32_t standIn = alone.drawModelInput(gl, scene.input.id, 1, 1);
        alone.refine(gl, standIn, scene.input.id, 1, 1, dt, true);
    });
    alone.release();
    PersonMatte matte;
    matte.create();
    uint32_t result = 0;
    const double firstUse =
        timed([&] { result = matte.update(gl, scene.input.id, 1, 1, width, height, dt, true); });
    // update returns 0 on failure; the rows below use the matte's refiner and net, so a failed
    // first update ends this size.
    if (result == 0) {
        std::fprintf(stderr, "personmatte_bench: the matte failed at %dx%d\n", width, height);
        return false;
    }
    auto& refiner = matte.refiner;
    // The net that netShapeFor selects for this output size; the net-alone and refine rows read
    // its output texture.
    auto& net = matte.nets[int(blazonet::person::netShapeFor(width, height))];
    const std::vector<Row> rows = {
        {"whole update (net included)",
         [&] { matte.update(gl, scene.input.id, 1, 1, width, height, dt, false); }},
        {"matte passes without the net",
         [&] {
             refiner.drawGuide(gl, scene.input.id, 1, 1);
             refiner.drawModelInput(gl, scene.input.id, 1, 1);
             refiner.refine(gl, net.outputTexture(), scene.input.id, 1, 1, dt, false);
         }},
        {"the net alone", [&] { net.run(gl, refiner.modelInput.color.id); }},
        {"guide grid (area average of the input)",
         [&] { refiner.drawGuide(gl, scene.input.id, 1, 1); }},
        {"net input (area average of the guide)",
         [&] { refiner.drawModelInput(gl, scene.input.id, 1, 1); }},
        {"guided filter and temporal blend",
         [&] { refiner.refine(gl, net.outputTexture(), scene.input.id, 1, 1, dt, false); }},
    };
    std::vector<std::vector<double>> own(rows.size());
    std::vector<double> layer;
    // Two extra frames are timed but dropped (i < 2), so the driver building its variants on the
    // first draws stays out of the medians; the layer is timed in every frame next to the rows.
    for (int i = 0; i < frames + 2; ++i) {
        const double base = timed([&] { scene.drawLayer(); });
        for (size_t r = 0; r < rows.size(); ++r) {
            const double t = timed(rows[r].work);
            if (i >= 2) own[r].push_back(t);
        }
        if (i >= 2) layer.push_back(base);
    }

    // Counts only the steady updates; the glFinish before stopping keeps allocations made while
    // the queued work completes inside the count.
    testsupport::startCountingAllocations();
    for (int i = 0; i < frames; ++i)
        matte.update(gl, scene.input.id, 1, 1, width, height, dt, false);
    glFinish();
    const long allocations = testsupport::stopCountingAllocations();

    // Each row's time is divided by this median: 3.0 ms against a 0.5 ms layer prints 6.00 layers.
    const double layerMs = median(layer);
    std::printf("\n### %dx%d (guide grid %dx%d, net input %dx%d)\n\n", width, height,
                refiner.guide.width, refiner.guide.height, refiner.model.width,
                refiner.model.height);
    std::printf("| work | ms | layers |\n|---|---:|---:|\n");
    std::printf("| pass-through layer | %.2f | 1.00 |\n", layerMs);
    for (size_t r = 0; r < rows.size(); ++r) {
        const double ms = median(own[r]);
        std::printf("| %s | %.2f | %.2f |\n", rows[r].label, ms, ms / layerMs);
    }
    std::printf("\nFirst use: the matte's own programs, targets and first frame %.0f ms (its "
                "shaders new to the driver); then the whole first update %.0f ms (the net new, "
                "the matte's shaders already compiled once)\n",
                ownFirstUse, firstUse);
    // Net memory is its textures plus its weights, printed in decimal MB (divided by 1e6).
    const size_t netBytes = net.textureBytes + net.weightBytes;
    std::printf("\nGPU memory: %.1f MB (matte targets %.1f MB, net %.1f MB)\n",
                matte.gpuBytes() / 1e6, refiner.gpuBytes() / 1e6, netBytes / 1e6);
    std::printf("Heap allocations in %d steady updates: %ld\n", frames, allocations);
    // Ends the frame before the matte and scene release their GL objects.
    gl.restore();
    matte.release();
    scene.release();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int frames = 9;
    // Accepts only the single pair --frames N; any other argument count, or N below 1 (atoi gives
    // 0 for text that is not a number), prints the usage and exits with 2.
    if (argc == 3 && std::string(argv[1]) == "--frames") frames = std::atoi(argv[2]);
    if ((argc != 1 && argc != 3) || frames < 1) {
        std::fprintf(stderr, "usage: personmatte_bench [--frames N]\n");
        return 2;
    }
    host::HeadlessGl context;
    std::string error;
    if (!context.create(error)) {
        std::fprintf(stderr, "personmatte_bench: headless GL context: %s\n", error.c_str());
        return 1;
    }
    if (!host::loadHostGl() || fx::loadGlFunctions() != 0) {
        std::fprintf(stderr, "personmatte_bench: GL entry points missing\n");
        return 1;
    }
    std::printf("Person matte on %s: medians of %d frames\n", context.renderer().c_str(), frames);
    // && stops at the first failing size, so 3840x2160 is not measured when 1920x1080 fails.
    const bool ok = measureSize(1920, 1080, frames) && measureSize(3840, 2160, frames);
    return ok ? 0 : 1;
}
