// The person-segmentation nets on the headless context: wall time of one inference
// (glFinish before and after, median), the first create (shaders compiled cold, the
// driver's disk cache off, then linked), the tensor textures' and weight buffer's
// sizes, and the program, pass and draw counts. llvmpipe builds its machine code at
// the first draws, so the first inference is timed on its own. Prints a Markdown table. Run with
// LP_NUM_THREADS=0 on a shared machine: the thread CPU column then holds the whole cost.
//
// --draws adds the cost of every draw alone.
//
//   glnet_bench [--runs N] [--draws]
#include "effect/person/EmbeddedPersonNet.h"
#include "fx/gl/FrameBracket.h"
#include "fx/gl/Gl.h"
#include "fx/gl/GlFunctions.h"
#include "fx/gl/GlTexture.h"
#include "fx/nn/GlNet.h"
#include "host/HeadlessGl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <ctime>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The calling thread's CPU time: with LP_NUM_THREADS=0 llvmpipe draws on it, so this is
// the whole inference, however busy the machine is.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A smooth colour ramp at the model's size: what the net sees changes nothing in its cost.
fx::GlTexture rampPicture(fx::nn::Shape shape) {
    std::vector<float> rgba(size_t(shape.w) * shape.h * 4, 1.0f);
    for (int y = 0; y < shape.h; ++y)
        for (int x = 0; x < shape.w; ++x) {
            float* p = &rgba[(size_t(y) * shape.w + x) * 4];
            p[0] = float(x) / float(shape.w);
            p[1] = float(y) / float(shape.h);
            p[2] = 0.5f;
        }
    fx::GlTexture texture;
    texture.create(shape.w, shape.h, GL_RGBA32F, GL_LINEAR, GL_CLAMP_TO_EDGE, rgba.data(), GL_RGBA,
                   GL_FLOAT, false);
    return texture;
}

struct Row {
    const char* name;
    blazonet::person::PersonNet which;
};

// Thread CPU time of every draw alone (glFinish around each), the least of `runs`
// rounds: other work on a shared machine only ever adds.
void printDrawCosts(fx::nn::GlNet& net, uint32_t picture, int runs) {
    fx::FrameBracket gl; // one frame around every draw: the net runs inside one
    gl.beginFrame(0);
    const std::vector<fx::nn::GlNetDraw> all = net.draws;
    std::vector<double> cost(all.size(), 1e30);
    for (int r = -1; r < runs; ++r) // round -1 builds the variants this binding order needs
        for (size_t i = 0; i < all.size(); ++i) {
            net.draws.assign(1, all[i]);
            glFinish();
            const double c = threadCpuMs();
            net.run(gl, picture);
            glFinish();
            if (r >= 0) cost[i] = std::min(cost[i], threadCpuMs() - c);
        }
    net.draws = all;
    static const char* const names[] = {"input", "conv",    "depthwise", "pointwise",
                                        "gate",  "eltwise", "transpose", "conv8"};
    double total = 0.0;
    std::printf(
        "\n| draw | program | out WxH | in groups | out groups | kernel | stride | act | flags "
        "| ms |\n|---:|---|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (size_t i = 0; i < all.size(); ++i) {
        const fx::nn::GlNetDraw& d = all[i];
        std::printf("| %zu | %s | %dx%d | %d | %d | %d | %d | %d | %d | %.3f |\n", i,
                    names[d.program], d.width, d.height, d.inGroups, d.outGroups, d.kernel,
                    d.stride, d.act, d.flags, cost[i]);
        total += cost[i];
    }
    std::printf("\nsum of draws alone: %.1f ms\n\n", total);
    gl.restore();
}

bool benchNet(const Row& row, int runs, bool perDraw) {
    fx::FrameBracket gl; // the runs happen inside a frame, as in the effect
    const blazonet::person::ModelBytes bytes = blazonet::person::embeddedPersonNet(row.which);
    fx::nn::NetModel model;
    std::string error;
    if (!fx::nn::parseNetModel(bytes.data, bytes.size, model, error)) {
        std::fprintf(stderr, "glnet_bench: %s model: %s\n", row.name, error.c_str());
        return false;
    }
    fx::nn::GlNet net;
    glFinish();
    const Clock::time_point start = Clock::now();
    const bool created = net.create(model);
    glFinish();
    const double createMs = msSince(start);
    if (!created) {
        std::fprintf(stderr, "glnet_bench: %s net: create failed\n", row.name);
        return false;
    }
    fx::GlTexture picture = rampPicture(model.input);
    gl.beginFrame(0);
    std::vector<double> times, cpu;
    double firstRunMs = 0.0;
    for (int i = 0; i < runs + 2; ++i) {
        glFinish();
        const Clock::time_point t = Clock::now();
        const double c = threadCpuMs();
        net.run(gl, picture.id);
        glFinish();
        if (i == 0) firstRunMs = msSince(t);
        if (i < 2) continue; // the first runs build the driver's variants
        times.push_back(msSince(t));
        cpu.push_back(threadCpuMs() - c);
    }
    std::printf(
        "| %s %dx%d | %.1f | %.1f | %.1f | %.1f | %.0f | %.0f | %.2f | %.2f | %d | %zu | %zu |\n",
        row.name, model.input.w, model.input.h, median(times),
        *std::min_element(times.begin(), times.end()), median(cpu),
        *std::min_element(cpu.begin(), cpu.end()), createMs, firstRunMs,
        double(net.textureBytes) / (1024.0 * 1024.0), double(net.weightBytes) / (1024.0 * 1024.0),
        fx::nn::kProgramCount, net.plan.passes.size(), net.draws.size());
    std::fflush(stdout);
    gl.restore();
    if (perDraw) printDrawCosts(net, picture.id, runs);
    picture.release();
    net.release();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 25;
    bool perDraw = false, usage = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (arg == "--draws")
            perDraw = true;
        else
            usage = true;
    }
    if (usage || runs < 1) {
        std::fprintf(stderr, "usage: glnet_bench [--runs N] [--draws]\n");
        return 2;
    }
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1); // the first create compiles for real
    host::HeadlessGl context;
    std::string error;
    if (!context.create(error)) {
        std::fprintf(stderr, "glnet_bench: headless GL context: %s\n", error.c_str());
        return 1;
    }
    if (fx::loadGlFunctions() != 0) {
        std::fprintf(stderr, "glnet_bench: GL entry points missing\n");
        return 1;
    }
    std::printf("Person nets on %s, %d inferences each\n\n", context.renderer().c_str(), runs);
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("LP_NUM_THREADS=%s: thread CPU is the whole inference only with 0\n\n",
                threads ? threads : "(unset)");
    std::printf("| net | median ms | best ms | thread CPU ms | best CPU ms | create ms | first run "
                "ms | textures MiB "
                "| weights MiB | programs | passes | draws |\n"
                "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    const Row rows[] = {{"landscape", blazonet::person::PersonNet::Landscape},
                        {"square", blazonet::person::PersonNet::Square}};
    for (const Row& row : rows)
        if (!benchNet(row, runs, perDraw)) return 1;
    return 0;
}
