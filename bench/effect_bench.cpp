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
#include "FrameTiming.h"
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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

namespace {

using namespace bench;

struct Options {
    std::vector<std::string> plugins; // [LABEL=]PATH each; none: this tree's build
    int cycles = 2;                   // Auto Cut cycles timed in the cycle rows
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

/// One row: the layer and each plug-in's frames, timed in turn under the same load.
struct Row {
    Samples layer;
    std::vector<Samples> effect; // one per plug-in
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

/// The demo performer at the output size, bottom row first as GL wants it.
bool uploadPerformer(host::HostTexture& texture, int width, int height) {
    render::Image figure;
    render::drawDemoPerformer(figure, width, height, 1.0);
    std::vector<uint8_t> bottomUp;
    render::flipRows(figure.rgba.data(), width, height, bottomUp);
    return texture.create(width, height, bottomUp.data());
}

/// One plug-in file under test, with the name its rows carry.
struct Plugin {
    std::string label, path;
    host::PluginLibrary library;
    std::vector<host::ParameterInfo> parameters;

    const host::ParameterInfo* findParameter(const char* name) const {
        for (const host::ParameterInfo& p : parameters)
            if (p.name == name) return &p;
        return nullptr;
    }
};

/// The frame call of one instance, as a host makes it: its own framebuffer bound.
struct FrameCall {
    FFGLTextureStruct texture;
    FFGLTextureStruct* inputs[1];
    ProcessOpenGLStruct frame;

    FrameCall(const host::HostTexture& input, const host::HostFramebuffer& output)
        : texture{FFUInt32(input.width), FFUInt32(input.height), FFUInt32(input.width),
                  FFUInt32(input.height), input.id},
          inputs{&texture}, frame{1, inputs, output.framebuffer} {}

    bool run(const Plugin& plugin, host::PluginInstance& instance,
             const host::HostFramebuffer& output) {
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        glViewport(0, 0, output.width, output.height);
        FFMixed in;
        in.PointerValue = &frame;
        return plugin.library.call(FF_PROCESS_OPENGL, in, instance.id()).UIntValue == FF_SUCCESS;
    }
};

struct Bench {
    Options options;
    QueryGl queries;
    std::vector<std::unique_ptr<Plugin>> plugins;

    /// Sets each of `settings`, or with `restore` puts each back to its default.
    static bool apply(const Plugin& plugin, host::PluginInstance& instance,
                      const std::vector<Setting>& settings, bool restore) {
        for (const Setting& s : settings) {
            const host::ParameterInfo* p = plugin.findParameter(s.name);
            const float value = p && restore ? p->defaultValue : s.value;
            if (!p || instance.setFloat(p->index, value) != FF_SUCCESS) {
                std::fprintf(stderr, "effect_bench: %s: cannot set \"%s\"\n", plugin.label.c_str(),
                             s.name);
                return false;
            }
        }
        return true;
    }

    /// Untimed frames through the checked host path.
    static bool warmUp(host::PluginInstance& instance, const host::HostTexture& input, int frames) {
        for (int f = 0; f < frames; ++f)
            if (instance.processFrame(&input) != FF_SUCCESS) {
                std::fprintf(stderr, "effect_bench: a warm-up frame failed\n");
                return false;
            }
        return true;
    }

    /// Median instantiation (InitGL) and first-frame times of fresh instances.
    bool timeStartup(const Plugin& plugin, const host::HostTexture& input,
                     host::HostFramebuffer& output) {
        std::vector<double> initMs, firstMs, initCpuMs, firstCpuMs;
        for (int i = 0; i < 3; ++i) {
            host::PluginInstance instance(plugin.library, output);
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
        std::printf("\n%s, %dx%d: instantiation (InitGL) %.1f ms CPU (%.0f wall), first frame "
                    "%.0f ms CPU (%.0f wall); medians of 3 fresh instances\n",
                    plugin.label.c_str(), output.width, output.height, median(initCpuMs),
                    median(initMs), median(firstCpuMs), median(firstMs));
        return true;
    }

    /// Applies a row's settings to every instance and warms each up.
    bool prepare(std::vector<std::unique_ptr<host::PluginInstance>>& instances,
                 const Config& config, const host::HostTexture& input, int warmupFrames) const {
        for (size_t i = 0; i < plugins.size(); ++i)
            if (!apply(*plugins[i], *instances[i], config.settings, false) ||
                !warmUp(*instances[i], input, warmupFrames))
                return false;
        return true;
    }

    bool restoreDefaults(std::vector<std::unique_ptr<host::PluginInstance>>& instances,
                         const Config& config) const {
        for (size_t i = 0; i < plugins.size(); ++i)
            if (!apply(*plugins[i], *instances[i], config.settings, true)) return false;
        return true;
    }

    /// One timed frame: the layer, then each plug-in's frame in turn (the order turns each
    /// frame, so no plug-in always runs right after the layer).
    bool timeFrame(int f, std::vector<std::unique_ptr<host::PluginInstance>>& instances,
                   const host::HostTexture& input, const host::HostFramebuffer& output, Layer& copy,
                   GLuint query, Row& row) {
        timeOnce(queries, query, row.layer, [&] { copy.draw(input, output); });
        FrameCall call(input, output);
        bool ok = true;
        const size_t n = plugins.size();
        for (size_t k = 0; k < n && ok; ++k) {
            const size_t i = (k + size_t(f)) % n;
            timeOnce(queries, query, row.effect[i],
                     [&] { ok = call.run(*plugins[i], *instances[i], output); });
        }
        return ok;
    }

    /// Timed frames call plugMain alone, each round after a timed layer draw.
    bool timeConfig(std::vector<std::unique_ptr<host::PluginInstance>>& instances,
                    const Config& config, const host::HostTexture& input,
                    const host::HostFramebuffer& output, Layer& copy, Row& row) {
        if (!prepare(instances, config, input, options.warmup)) return false;
        GLuint query = 0;
        queries.genQueries(1, &query);
        bool ok = true;
        const int frames = config.stepPerFrame ? options.cycles * kAutoCutSteps : options.frames;
        for (int f = 0; f < frames && ok; ++f) {
            if (config.stepPerFrame)
                for (auto& instance : instances)
                    instance->setBeatInfo(120.0f, float(std::fmod(0.125 + 0.25 * f, 1.0)));
            ok = timeFrame(f, instances, input, output, copy, query, row);
        }
        queries.deleteQueries(1, &query);
        if (!ok) std::fprintf(stderr, "effect_bench: a timed frame failed\n");
        return ok && restoreDefaults(instances, config);
    }

    /// A stage row: each frame the clip's next picture is uploaded (untimed), then the layer
    /// and the frames are timed as in the other rows.
    bool timeStageConfig(std::vector<std::unique_ptr<host::PluginInstance>>& instances,
                         const Config& config, const host::HostFramebuffer& output, Layer& copy,
                         Row& row) {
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
        bool ok = prepare(instances, config, input, 0);
        for (int f = 0; f < options.stageWarmup && ok; ++f) {
            show(f);
            for (auto& instance : instances)
                ok = ok && instance->processFrame(&input) == FF_SUCCESS;
        }
        GLuint query = 0;
        queries.genQueries(1, &query);
        for (int f = 0; f < options.stageFrames && ok; ++f) {
            show(options.stageWarmup + f);
            ok = timeFrame(f, instances, input, output, copy, query, row);
        }
        queries.deleteQueries(1, &query);
        input.release();
        if (!ok) std::fprintf(stderr, "effect_bench: a stage frame failed\n");
        return ok && restoreDefaults(instances, config);
    }

    /// One instance of each plug-in per size, settled once (every word of the list drawn),
    /// then each row.
    bool runSize(int width, int height) {
        host::HostTexture input;
        host::HostFramebuffer output;
        Layer copy;
        bool ok =
            uploadPerformer(input, width, height) && output.create(width, height) && copy.create();
        if (!ok) std::fprintf(stderr, "effect_bench: cannot set up %dx%d\n", width, height);
        for (const auto& plugin : plugins)
            if (ok && !timeStartup(*plugin, input, output)) {
                std::fprintf(stderr, "effect_bench: a fresh instance of %s failed\n",
                             plugin->label.c_str());
                ok = false;
            }
        {
            std::vector<std::unique_ptr<host::PluginInstance>> instances;
            for (const auto& plugin : plugins) {
                instances.push_back(
                    std::make_unique<host::PluginInstance>(plugin->library, output));
                if (ok && !instances.back()->instantiate(width, height)) {
                    std::fprintf(stderr, "effect_bench: %s refused to instantiate\n",
                                 plugin->label.c_str());
                    ok = false;
                }
                if (ok) instances.back()->setBeatInfo(120.0f, 0.0f);
            }
            if (ok) {
                for (int f = 0; f < options.warmup; ++f)
                    copy.draw(input, output);
                for (auto& instance : instances)
                    ok = ok && warmUp(*instance, input, options.settle);
                printHeader(width, height);
            }
            for (const Config& config : configs()) {
                if (config.label.find(options.rows) == std::string::npos) continue;
                Row row;
                row.effect.resize(plugins.size());
                if (config.stagePeople > 0) {
                    if (!ok || !(ok = timeStageConfig(instances, config, output, copy, row))) break;
                    printRows(config.label, row, mean);
                    printRows("  the same, worst frame (against the layer's mean)", row, largest,
                              mean);
                    continue;
                }
                if (!ok || !(ok = timeConfig(instances, config, input, output, copy, row))) break;
                printRows(config.label, row, config.stepPerFrame ? mean : median);
                if (config.stepPerFrame)
                    printRows("  the same, dearest step of the cycle (its frames' mean)", row,
                              worstStep, mean);
            }
        }
        copy.release();
        output.release();
        input.release();
        return ok;
    }

    static double worstStep(const std::vector<double>& v) {
        return largestPhaseMean(v, kAutoCutSteps);
    }

    void printHeader(int width, int height) const {
        std::printf("\n%dx%d: one instance per plug-in, settled for %d frames; per row %d "
                    "warm-up frames, then medians of %d frames (cycle rows: means of %d), each "
                    "round of frames after a layer draw; allocations summed over the frames\n\n",
                    width, height, options.settle, options.warmup, options.frames,
                    options.cycles * kAutoCutSteps);
        std::printf(
            "| setting | CPU ms | layer CPU ms | layers | all threads: layers | wall ms | "
            "layer wall ms | wall layers | GPU ms | allocations: plug-in | driver | "
            "layer driver |\n|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    }

    /// One line per plug-in. `average` sums up the frames, `layerAverage` (the same unless
    /// given) the layer draws.
    void printRows(const std::string& label, const Row& row,
                   double (*average)(const std::vector<double>&),
                   double (*layerAverage)(const std::vector<double>&) = nullptr) const {
        if (!layerAverage) layerAverage = average;
        const double baseCpu = layerAverage(row.layer.cpuMs);
        const double baseWall = layerAverage(row.layer.wallMs);
        const double baseProcess = layerAverage(row.layer.processCpuMs);
        for (size_t i = 0; i < plugins.size(); ++i) {
            const Samples& e = row.effect[i];
            const double cpu = average(e.cpuMs), wall = average(e.wallMs);
            const std::string name =
                plugins.size() > 1 ? label + " [" + plugins[i]->label + "]" : label;
            const double process = average(e.processCpuMs);
            std::printf(
                "| %s | %.1f | %.1f | %.2f | %.2f | %.1f | %.1f | %.2f | %.1f | %ld | %ld | "
                "%ld |\n",
                name.c_str(), cpu, baseCpu, baseCpu > 0 ? cpu / baseCpu : 0.0,
                baseProcess > 0 ? process / baseProcess : 0.0, wall, baseWall,
                baseWall > 0 ? wall / baseWall : 0.0, average(e.gpuMs), e.allocations.plugin,
                e.allocations.driver, row.layer.allocations.driver);
        }
        std::fflush(stdout);
    }
};

/// "LABEL=PATH" or "PATH" (labelled by its path).
std::pair<std::string, std::string> labelledPath(const std::string& arg) {
    const size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) return {arg, arg};
    return {arg.substr(0, eq), arg.substr(eq + 1)};
}

/// The machine's load averages over 1, 5 and 15 minutes, for the record.
std::string loadAverage() {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) != 3) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--plugin" && hasValue) {
            options.plugins.push_back(argv[++i]);
        } else if (arg == "--cycles" && hasValue) {
            options.cycles = std::atoi(argv[++i]);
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
            std::fprintf(stderr, "usage: effect_bench [--plugin [LABEL=]PATH]... [--frames N] "
                                 "[--cycles N] [--warmup N] [--settle N] [--sizes 720,1080,2160] "
                                 "[--rows TEXT] [--stage-photos DIR] [--trace-allocations]\n");
            return false;
        }
    }
    if (options.frames < 1 || options.cycles < 1 || options.warmup < 0 || options.settle < 0) {
        std::fprintf(stderr, "effect_bench: --frames and --cycles must be 1 or more, --warmup "
                             "and --settle 0 or more\n");
        return false;
    }
    if (options.plugins.empty()) options.plugins.push_back("this tree=" BLAZONET_PLUGIN_PATH);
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
    std::vector<std::string> files;
    for (const std::string& arg : bench.options.plugins) {
        auto plugin = std::make_unique<Plugin>();
        std::tie(plugin->label, plugin->path) = labelledPath(arg);
        if (!plugin->library.open(plugin->path, error)) {
            std::fprintf(stderr, "effect_bench: %s\n", error.c_str());
            return 1;
        }
        plugin->parameters = plugin->library.parameters();
        files.push_back(plugin->path);
        bench.plugins.push_back(std::move(plugin));
    }
    bench::mapLoadedCode(files, bench.options.traceAllocations);
    std::printf("Blazonet frame times on %s, LP_NUM_THREADS=%s, load average %s\n",
                context.renderer().c_str(), std::getenv("LP_NUM_THREADS"), loadAverage().c_str());
    for (const auto& plugin : bench.plugins)
        std::printf("  %s: %s\n", plugin->label.c_str(), plugin->path.c_str());
    for (int height : bench.options.heights) {
        if (height <= 0 || height > 4320) {
            std::fprintf(stderr, "effect_bench: --sizes takes heights such as 720,1080,2160\n");
            return 2;
        }
        if (!bench.runSize(height * 16 / 9, height)) return 1;
    }
    std::printf("\nload average at the end %s\n", loadAverage().c_str());
    return 0;
}
