// Time per frame of the built plug-in, driven through plugMain on the headless context
// at 1280x720, 1920x1080 and 3840x2160, in "layers": a layer is what a host pays to
// composite one clip — one full-screen draw sampling the input once, blended
// premultiplied-over. One instance per size is settled first (every word of the
// default list drawn once), then each row applies its settings, warms up and times its
// frames; every timed frame follows a timed layer draw, so both see the same load on a
// shared machine. Each row gives the median CPU time of the calling thread (llvmpipe
// rasterises on it, LP_NUM_THREADS=0), wall time (glFinish before and after the call) and
// GPU time (GL_TIME_ELAPSED) of the frame call, the CPU ratio to the layer, and
// the heap allocations made on the calling thread during the timed frames (after
// warm-up), the plug-in's own apart from the GL driver's. Before the rows, fresh
// instances time instantiation (InitGL) and their first frame. The stage rows key one to
// three real people (cut from the photographs of tests/stage, scripts/fetch-stage-photos.sh)
// walking over a backdrop, a new picture each frame: means over the clip and its worst
// frame. Prints Markdown tables.
//
//   effect_bench [--plugin PATH] [--frames N] [--warmup N] [--settle N] [--sizes 720,1080,2160]
//                [--rows TEXT] [--stage-photos DIR] [--trace-allocations]
#include "AllocationCounter.h"
#include "StageClip.h"
#include "ffgl/FFGL.h"
#include "fx/gl/GlFunctions.h"
#include "fx/gl/Gl.h"
#include "fx/gl/ShaderProgram.h"
#include "host/HeadlessGl.h"
#include "host/HostGl.h"
#include "host/PluginInstance.h"
#include "host/PluginLibrary.h"
#include "host/render/source/DemoPerformer.h"
#include "host/render/media/Pixels.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct QueryGl {
    PFNGLGENQUERIESPROC genQueries = nullptr;
    PFNGLDELETEQUERIESPROC deleteQueries = nullptr;
    PFNGLBEGINQUERYPROC beginQuery = nullptr;
    PFNGLENDQUERYPROC endQuery = nullptr;
    PFNGLGETQUERYOBJECTUI64VPROC getQueryObjectui64v = nullptr;

    bool load() {
        genQueries = reinterpret_cast<PFNGLGENQUERIESPROC>(fx::lookupGlFunction("glGenQueries"));
        deleteQueries =
            reinterpret_cast<PFNGLDELETEQUERIESPROC>(fx::lookupGlFunction("glDeleteQueries"));
        beginQuery = reinterpret_cast<PFNGLBEGINQUERYPROC>(fx::lookupGlFunction("glBeginQuery"));
        endQuery = reinterpret_cast<PFNGLENDQUERYPROC>(fx::lookupGlFunction("glEndQuery"));
        getQueryObjectui64v = reinterpret_cast<PFNGLGETQUERYOBJECTUI64VPROC>(
            fx::lookupGlFunction("glGetQueryObjectui64v"));
        return genQueries && deleteQueries && beginQuery && endQuery && getQueryObjectui64v;
    }
};

struct Options {
    std::string plugin = BLAZONET_PLUGIN_PATH;
    int frames = 24;
    int warmup = 10;
    int settle = 160; // 5 steps at 1/60 s a frame and 120 bpm: every default word drawn
    bool traceAllocations = false;
    std::vector<int> heights = {720, 1080, 2160};
    std::string rows; // only the rows whose label contains this
    std::string stagePhotos = BLAZONET_BINARY_DIR "/stage-photos";
    int stageFrames = 48;  // timed: the clip's period, every person run many times
    int stageWarmup = 150; // for the key to sweep the frame and find everyone first
};

struct Setting {
    const char* name;
    float value;
};

struct Config {
    std::string label;
    std::vector<Setting> settings;
    // The host's bar phase moves a beat a frame, so each frame shows the next word step (a
    // beat at the default "Change Every"), half way through it; the row gives means, not medians.
    bool stepPerFrame = false;
    // With people on the stage: a clip of this many performers, a new frame each call.
    int stagePeople = 0;
};

constexpr int kAutoCutSteps = 16; // the "Auto Cut" cycle

/// Per-call samples of one drawing and the allocations made during the calls.
struct Samples {
    std::vector<double> gpuMs, wallMs, cpuMs;
    bench::AllocationCount allocations;
};

/// One row: the effect and the layer, timed in alternation under the same load.
struct Row {
    Samples effect, layer;
};

// Every look, words on and off, and variants that switch single passes off.
std::vector<Config> configs() {
    std::vector<Config> list = {
        {"default (Auto Cut, words, shadow, auto floor)", {}},
        {"words on every step (Word Gaps 0)", {{"Word Gaps", 0}}},
        {"words off (Show Words 0)", {{"Show Words", 0}}},
    };
    const char* looks[] = {"Natural",    "White Poster",  "Black Silhouette", "Accent Silhouette",
                           "Accent Rim", "Accent Offset", "Negative",         "Tri-Tone"};
    for (int i = 0; i < 8; ++i)
        list.push_back({std::string("Look ") + looks[i], {{"Look", float(i + 1)}}});
    const char* keys[] = {"Bright Subject", "Dark Subject",  "Green Screen",
                          "Blue Screen",    "Whole Picture", "Person (AI)"};
    for (int i = 0; i < 6; ++i)
        list.push_back({std::string("Subject Key ") + keys[i], {{"Subject Key", float(i + 1)}}});
    const char* backgrounds[] = {"Accent Color", "Black", "White", "Custom Color", "Transparent"};
    for (int i = 0; i < 5; ++i)
        list.push_back(
            {std::string("Background ") + backgrounds[i], {{"Background", float(i + 1)}}});
    list.push_back({"Beat Flash 1", {{"Beat Flash", 1}}});
    list.push_back({"Floor Shadow 0", {{"Floor Shadow", 0}}});
    list.push_back({"Auto Floor 0", {{"Auto Floor", 0}}});
    list.push_back({"Mix 0.5 (adds the cross-fade pass)", {{"Mix", 0.5f}}});
    list.push_back({"background + performer only (words, shadow, auto floor off)",
                    {{"Show Words", 0}, {"Floor Shadow", 0}, {"Auto Floor", 0}}});
    // Where the time goes: each look alone over the background.
    for (int i = 0; i < 8; ++i)
        list.push_back(
            {std::string("Look ") + looks[i] + ", background + performer only",
             {{"Look", float(i + 1)}, {"Show Words", 0}, {"Floor Shadow", 0}, {"Auto Floor", 0}}});
    // Last: they leave the instance's beat following the host's phase.
    list.push_back({"default, mean over two Auto Cut cycles (a frame on each step)", {}, true});
    list.push_back({"words off, mean over two Auto Cut cycles", {{"Show Words", 0}}, true});
    // The person key on a clip of real people: the whole frame, mean over the clip.
    const char* people[] = {"1 person", "2 people", "3 people"};
    for (int n = 1; n <= 3; ++n)
        list.push_back(
            {std::string("Person (AI) on the stage, ") + people[n - 1] + ", mean over the clip",
             {{"Subject Key", 6}},
             false,
             n});
    return list;
}

double mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? 0 : sum / double(v.size());
}

double largest(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

double median(const std::vector<double>& samples) {
    if (samples.empty()) return 0;
    std::vector<double> v = samples;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

/// CPU time of the calling thread: with llvmpipe rasterising on it, the whole frame's
/// work, whatever else the machine runs.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double nowMs() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

/// Times one call of `draw`: GPU time by query, wall time between two glFinish.
template <class Draw> void timeOnce(const QueryGl& q, GLuint query, Samples& samples, Draw&& draw) {
    glFinish();
    const double start = nowMs();
    const double cpuStart = threadCpuMs();
    q.beginQuery(GL_TIME_ELAPSED, query);
    bench::startCountingAllocations();
    draw();
    const bench::AllocationCount counted = bench::stopCountingAllocations();
    q.endQuery(GL_TIME_ELAPSED);
    glFinish();
    samples.wallMs.push_back(nowMs() - start);
    samples.cpuMs.push_back(threadCpuMs() - cpuStart);
    GLuint64 ns = 0;
    q.getQueryObjectui64v(query, GL_QUERY_RESULT, &ns);
    samples.gpuMs.push_back(double(ns) / 1e6);
    samples.allocations.plugin += counted.plugin;
    samples.allocations.driver += counted.driver;
}

const char* kCopyShader = R"(#version 410 core
in vec2 vUV;
out vec4 fragColor;
uniform sampler2D uIn;
uniform vec2 uMaxUV;
void main() {
    fragColor = texture(uIn, vUV * uMaxUV);
}
)";

/// One full-screen draw of the input blended premultiplied-over the output: one layer.
struct Layer {
    fx::ShaderProgram program;
    GLuint vertexArray = 0;

    bool create() {
        if (!program.build(kCopyShader, "bench_layer")) return false;
        glGenVertexArrays(1, &vertexArray);
        return vertexArray != 0;
    }
    void release() {
        program.release();
        if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
        vertexArray = 0;
    }
    void draw(const host::HostTexture& input, const host::HostFramebuffer& output) {
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        glViewport(0, 0, output.width, output.height);
        program.use();
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, input.id);
        glUniform1i(program.uniformLocation("uIn"), 0);
        glUniform2f(program.uniformLocation("uMaxUV"), 1.0f, 1.0f);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glBindVertexArray(vertexArray);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glBlendFunc(GL_ONE, GL_ZERO);
        glDisable(GL_BLEND);
        glBindTexture(GL_TEXTURE_2D, 0);
        glUseProgram(0);
    }
};

/// The demo performer at the output size, bottom row first as GL wants it.
bool uploadPerformer(host::HostTexture& texture, int width, int height) {
    render::Image figure;
    render::drawDemoPerformer(figure, width, height, 1.0);
    std::vector<uint8_t> bottomUp;
    render::flipRows(figure.rgba.data(), width, height, bottomUp);
    return texture.create(width, height, bottomUp.data());
}

struct Bench {
    Options options;
    QueryGl queries;
    host::PluginLibrary library;
    std::vector<host::ParameterInfo> parameters;

    const host::ParameterInfo* findParameter(const char* name) const {
        for (const host::ParameterInfo& p : parameters)
            if (p.name == name) return &p;
        return nullptr;
    }

    /// Sets each of `settings`, or with `restore` puts each back to its default.
    bool apply(host::PluginInstance& instance, const std::vector<Setting>& settings,
               bool restore) const {
        for (const Setting& s : settings) {
            const host::ParameterInfo* p = findParameter(s.name);
            const float value = p && restore ? p->defaultValue : s.value;
            if (!p || instance.setFloat(p->index, value) != FF_SUCCESS) {
                std::fprintf(stderr, "effect_bench: cannot set \"%s\"\n", s.name);
                return false;
            }
        }
        return true;
    }

    /// Untimed frames through the checked host path.
    bool warmUp(host::PluginInstance& instance, const host::HostTexture& input, int frames) const {
        for (int f = 0; f < frames; ++f)
            if (instance.processFrame(&input) != FF_SUCCESS) {
                std::fprintf(stderr, "effect_bench: a warm-up frame failed\n");
                return false;
            }
        return true;
    }

    /// Median instantiation (InitGL) and first-frame wall times of fresh instances.
    bool timeStartup(const host::HostTexture& input, host::HostFramebuffer& output) {
        std::vector<double> initMs, firstMs, initCpuMs, firstCpuMs;
        for (int i = 0; i < 3; ++i) {
            host::PluginInstance instance(library, output);
            glFinish();
            const double start = nowMs(), cpuStart = threadCpuMs();
            if (!instance.instantiate(output.width, output.height)) return false;
            glFinish();
            const double made = nowMs(), cpuMade = threadCpuMs();
            if (instance.processFrame(&input) != FF_SUCCESS) return false;
            glFinish();
            initMs.push_back(made - start);
            firstMs.push_back(nowMs() - made);
            initCpuMs.push_back(cpuMade - cpuStart);
            firstCpuMs.push_back(threadCpuMs() - cpuMade);
        }
        std::printf("\n%dx%d: instantiation (InitGL) %.1f ms CPU (%.0f wall), first frame %.0f ms "
                    "CPU (%.0f wall); medians of 3 fresh instances\n",
                    output.width, output.height, median(initCpuMs), median(initMs),
                    median(firstCpuMs), median(firstMs));
        return true;
    }

    /// Timed frames call plugMain alone, each after a timed layer draw.
    bool timeConfig(host::PluginInstance& instance, const Config& config,
                    const host::HostTexture& input, const host::HostFramebuffer& output,
                    Layer& copy, Row& row) {
        if (!apply(instance, config.settings, false) || !warmUp(instance, input, options.warmup))
            return false;
        FFGLTextureStruct texture{FFUInt32(input.width), FFUInt32(input.height),
                                  FFUInt32(input.width), FFUInt32(input.height), input.id};
        FFGLTextureStruct* inputs[1] = {&texture};
        ProcessOpenGLStruct frame{1, inputs, output.framebuffer};
        FFMixed in;
        in.PointerValue = &frame;
        GLuint query = 0;
        queries.genQueries(1, &query);
        bool ok = true;
        const int frames = config.stepPerFrame ? 2 * kAutoCutSteps : options.frames;
        for (int f = 0; f < frames && ok; ++f) {
            if (config.stepPerFrame)
                instance.setBeatInfo(120.0f, float(std::fmod(0.125 + 0.25 * f, 1.0)));
            timeOnce(queries, query, row.layer, [&] { copy.draw(input, output); });
            timeOnce(queries, query, row.effect, [&] {
                glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
                glViewport(0, 0, output.width, output.height);
                ok = library.call(FF_PROCESS_OPENGL, in, instance.id()).UIntValue == FF_SUCCESS;
            });
        }
        queries.deleteQueries(1, &query);
        if (!ok) std::fprintf(stderr, "effect_bench: a timed frame failed\n");
        return ok && apply(instance, config.settings, true);
    }

    /// A stage row: each frame the clip's next picture is uploaded (untimed), then the layer
    /// and the frame are timed as in the other rows.
    bool timeStageConfig(host::PluginInstance& instance, const Config& config,
                         const host::HostFramebuffer& output, Layer& copy, Row& row) {
        bench::StageClip clip;
        std::string error;
        if (!clip.load(options.stagePhotos, config.stagePeople, output.width, output.height,
                       error)) {
            std::fprintf(stderr,
                         "effect_bench: the stage rows need the stage photographs (%s): "
                         "scripts/fetch-stage-photos.sh %s\n",
                         error.c_str(), options.stagePhotos.c_str());
            return false;
        }
        std::vector<uint8_t> pixels;
        clip.frame(0, pixels);
        host::HostTexture input;
        if (!input.create(output.width, output.height, pixels.data())) return false;
        const auto show = [&](int index) {
            clip.frame(index, pixels);
            glBindTexture(GL_TEXTURE_2D, input.id);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, input.width, input.height, GL_RGBA,
                            GL_UNSIGNED_BYTE, pixels.data());
            glBindTexture(GL_TEXTURE_2D, 0);
        };
        bool ok = apply(instance, config.settings, false);
        for (int f = 0; f < options.stageWarmup && ok; ++f) {
            show(f);
            ok = instance.processFrame(&input) == FF_SUCCESS;
        }
        FFGLTextureStruct texture{FFUInt32(input.width), FFUInt32(input.height),
                                  FFUInt32(input.width), FFUInt32(input.height), input.id};
        FFGLTextureStruct* inputs[1] = {&texture};
        ProcessOpenGLStruct frame{1, inputs, output.framebuffer};
        FFMixed in;
        in.PointerValue = &frame;
        GLuint query = 0;
        queries.genQueries(1, &query);
        for (int f = 0; f < options.stageFrames && ok; ++f) {
            show(options.stageWarmup + f);
            timeOnce(queries, query, row.layer, [&] { copy.draw(input, output); });
            timeOnce(queries, query, row.effect, [&] {
                glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
                glViewport(0, 0, output.width, output.height);
                ok = library.call(FF_PROCESS_OPENGL, in, instance.id()).UIntValue == FF_SUCCESS;
            });
        }
        queries.deleteQueries(1, &query);
        input.release();
        if (!ok) std::fprintf(stderr, "effect_bench: a stage frame failed\n");
        return ok && apply(instance, config.settings, true);
    }

    /// One instance per size, settled once (every word of the list drawn), then each row.
    bool runSize(int width, int height) {
        host::HostTexture input;
        host::HostFramebuffer output;
        Layer copy;
        bool ok =
            uploadPerformer(input, width, height) && output.create(width, height) && copy.create();
        if (!ok) std::fprintf(stderr, "effect_bench: cannot set up %dx%d\n", width, height);
        if (ok && !timeStartup(input, output)) {
            std::fprintf(stderr, "effect_bench: a fresh instance failed\n");
            ok = false;
        }
        {
            host::PluginInstance instance(library, output);
            if (ok && !instance.instantiate(width, height)) {
                std::fprintf(stderr, "effect_bench: the plug-in refused to instantiate\n");
                ok = false;
            }
            if (ok) {
                instance.setBeatInfo(120.0f, 0.0f);
                for (int f = 0; f < options.warmup; ++f)
                    copy.draw(input, output);
                ok = warmUp(instance, input, options.settle);
                printHeader(width, height);
            }
            for (const Config& config : configs()) {
                if (config.label.find(options.rows) == std::string::npos) continue;
                Row row;
                if (config.stagePeople > 0) {
                    if (!ok || !(ok = timeStageConfig(instance, config, output, copy, row))) break;
                    printRow(config.label, row, mean);
                    printRow("  the same, worst frame (against the layer's mean)", row, largest,
                             mean);
                    continue;
                }
                if (!ok || !(ok = timeConfig(instance, config, input, output, copy, row))) break;
                printRow(config.label, row, config.stepPerFrame ? mean : median);
            }
        }
        copy.release();
        output.release();
        input.release();
        return ok;
    }

    void printHeader(int width, int height) const {
        std::printf("\n%dx%d: one instance, settled for %d frames; per row %d warm-up frames, "
                    "then medians of %d frames,\neach after a layer draw; allocations "
                    "summed over the %d frames\n\n",
                    width, height, options.settle, options.warmup, options.frames, options.frames);
        std::printf("| setting | CPU ms | layer CPU ms | layers | wall ms | layer wall ms | "
                    "GPU ms | allocations: plug-in | driver | layer driver "
                    "|\n|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    }

    /// `average` sums up the frames, `layerAverage` (the same unless given) the layer draws.
    void printRow(const std::string& label, const Row& row,
                  double (*average)(const std::vector<double>&),
                  double (*layerAverage)(const std::vector<double>&) = nullptr) const {
        if (!layerAverage) layerAverage = average;
        const double cpu = average(row.effect.cpuMs), baseCpu = layerAverage(row.layer.cpuMs);
        const double wall = average(row.effect.wallMs), baseWall = layerAverage(row.layer.wallMs);
        const double gpu = average(row.effect.gpuMs);
        std::printf("| %s | %.1f | %.1f | %.2f | %.1f | %.1f | %.1f | %ld | %ld | %ld |\n",
                    label.c_str(), cpu, baseCpu, baseCpu > 0 ? cpu / baseCpu : 0.0, wall, baseWall,
                    gpu, row.effect.allocations.plugin, row.effect.allocations.driver,
                    row.layer.allocations.driver);
        std::fflush(stdout);
    }
};

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--plugin" && hasValue) {
            options.plugin = argv[++i];
        } else if (arg == "--frames" && hasValue) {
            options.frames = std::atoi(argv[++i]);
        } else if (arg == "--warmup" && hasValue) {
            options.warmup = std::atoi(argv[++i]);
        } else if (arg == "--settle" && hasValue) {
            options.settle = std::atoi(argv[++i]);
        } else if (arg == "--sizes" && hasValue) {
            options.heights.clear();
            for (const char* p = argv[++i]; *p;) {
                char* end = nullptr;
                options.heights.push_back(int(std::strtol(p, &end, 10)));
                p = *end == ',' ? end + 1 : end;
                if (end == p && *p) break;
            }
        } else if (arg == "--rows" && hasValue) {
            options.rows = argv[++i];
        } else if (arg == "--stage-photos" && hasValue) {
            options.stagePhotos = argv[++i];
        } else if (arg == "--trace-allocations") {
            options.traceAllocations = true;
        } else {
            std::fprintf(stderr, "usage: effect_bench [--plugin PATH] [--frames N] [--warmup N] "
                                 "[--settle N] [--sizes 720,1080,2160] [--rows TEXT] "
                                 "[--stage-photos DIR] [--trace-allocations]\n");
            return false;
        }
    }
    if (options.frames < 1 || options.warmup < 0 || options.settle < 0) {
        std::fprintf(stderr,
                     "effect_bench: --frames must be 1 or more, --warmup and --settle 0 or more\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Bench bench;
    if (!parseOptions(argc, argv, bench.options)) return 2;
    // Every frame steps 1/60 s whatever it costs, so each run sees the same words.
    setenv("DUVOD_FIXED_DT", "0.0166666667", 1);
    // llvmpipe rasterises on the calling thread, so its CPU time is the frame's whole cost
    // and the ratios hold on a busy machine (LP_NUM_THREADS set outside wins).
    setenv("LP_NUM_THREADS", "0", 0);
    host::HeadlessGl context;
    std::string error;
    if (!context.create(error)) {
        std::fprintf(stderr, "effect_bench: headless GL context: %s\n", error.c_str());
        return 1;
    }
    if (!host::loadHostGl() || fx::loadGlFunctions() != 0 || !bench.queries.load()) {
        std::fprintf(stderr, "effect_bench: GL entry points missing (timer queries?)\n");
        return 1;
    }
    if (!bench.library.open(bench.options.plugin, error)) {
        std::fprintf(stderr, "effect_bench: %s\n", error.c_str());
        return 1;
    }
    bench.parameters = bench.library.parameters();
    bench::mapLoadedCode(bench.options.plugin, bench.options.traceAllocations);
    std::printf("Blazonet frame times on %s\n", context.renderer().c_str());
    for (int height : bench.options.heights) {
        if (height <= 0 || height > 4320) {
            std::fprintf(stderr, "effect_bench: --sizes takes heights such as 720,1080,2160\n");
            return 2;
        }
        if (!bench.runSize(height * 16 / 9, height)) return 1;
    }
    return 0;
}
