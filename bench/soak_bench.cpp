// Soak of the built plug-in, driven through plugMain like a host for a long show:
// 10,000 frames with parameters changed at random every frame, and 1,000
// instantiate/deinstantiate cycles. Reports resident memory, GL objects alive
// and time per frame at the start and at the end; a leak or a slowdown shows
// as a difference between the two.
//
// The plug-in file: $BLAZONET_PLUGIN, else Blazonet.so next to the bench directory.
// The GL context is made through libEGL loaded at run time (Mesa's surfaceless
// platform), so this bench needs nothing but the core library.
#include "ffgl/FFGL.h"
#include "fx/gl/Gl.h"
#include "fx/gl/GlFunctions.h"

#include <benchmark/benchmark.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// The input picture and the output target both use this size, and every call sets the viewport to
// it, so each instance renders at 640×360.
constexpr int kWidth = 640;
constexpr int kHeight = 360;

// Any failure ends the whole process with status 1 and no benchmark report, rather than skipping
// only one benchmark.
[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "soak_bench: %s\n", message.c_str());
    std::exit(1);
}

// Resolves a symbol from a dlopen handle and casts it to the wanted function pointer type; a
// missing symbol is fatal, so callers never check for null.
template <typename T> T symbol(void* library, const char* name) {
    void* p = dlsym(library, name);
    if (!p) fatal(std::string("missing ") + name);
    return reinterpret_cast<T>(p);
}

// A surfaceless OpenGL 4.1 core context, current on this thread for the whole run.
// llvmpipe draws on this thread (unless LP_NUM_THREADS says otherwise), so CPU time
// measures a frame's work.
void makeHeadlessContext() {
    // The final argument 0 keeps any value already in the environment, so a run can still ask for
    // more rasteriser threads.
    setenv("LP_NUM_THREADS", "0", 0);
    void* egl = dlopen("libEGL.so.1", RTLD_NOW);
    if (!egl) fatal("cannot load libEGL.so.1");
    // eglGetPlatformDisplayEXT is an extension, so it is fetched through eglGetProcAddress; if it
    // is absent, the display stays EGL_NO_DISPLAY and the check below ends the run.
    auto getProc = symbol<PFNEGLGETPROCADDRESSPROC>(egl, "eglGetProcAddress");
    auto getDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(getProc("eglGetPlatformDisplayEXT"));
    EGLDisplay display =
        getDisplay ? getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                   : EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY ||
        !symbol<PFNEGLINITIALIZEPROC>(egl, "eglInitialize")(display, &major, &minor) ||
        !symbol<PFNEGLBINDAPIPROC>(egl, "eglBindAPI")(EGL_OPENGL_API))
        fatal("no surfaceless EGL display with desktop OpenGL");
    // The context asks for 4.1 core and is created with EGL_NO_CONFIG_KHR, because it is made
    // current with no draw or read surface at all.
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 4,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 1,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    EGLContext context = symbol<PFNEGLCREATECONTEXTPROC>(egl, "eglCreateContext")(
        display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT || !symbol<PFNEGLMAKECURRENTPROC>(egl, "eglMakeCurrent")(
                                         display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        fatal("cannot create an OpenGL 4.1 core context");
    // Loads the GL entry points the bench itself calls, once a context is current; the plug-in is
    // loaded separately in start().
    if (fx::loadGlFunctions() != 0) fatal("GL entry points missing");
}

// The highest name the context hands out now: names may keep growing after deletes, so the
// probe below must reach past every name ever given.
GLuint highestNameInUse() {
    // Creates one object of each kind, takes the largest name and deletes them all again, so the
    // probe leaves nothing alive. Programs come from glCreateProgram, whose names are shared with
    // shaders.
    GLuint texture = 0, buffer = 0, framebuffer = 0, vertexArray = 0;
    glGenTextures(1, &texture);
    glGenBuffers(1, &buffer);
    glGenFramebuffers(1, &framebuffer);
    glGenVertexArrays(1, &vertexArray);
    const GLuint program = glCreateProgram();
    const GLuint highest = std::max({texture, buffer, framebuffer, vertexArray, program});
    glDeleteTextures(1, &texture);
    glDeleteBuffers(1, &buffer);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteProgram(program);
    return highest;
}

// GL objects alive in the context, every kind a plug-in can make, by probing names.
long liveGlObjects() {
    using IsFn = GLboolean (*)(GLuint);
    static const char* kinds[] = {"glIsTexture",      "glIsBuffer",      "glIsFramebuffer",
                                  "glIsRenderbuffer", "glIsVertexArray", "glIsProgram",
                                  "glIsShader",       "glIsSampler",     "glIsQuery"};
    // The probe covers at least names 1 to 8191, and reaches 256 past the highest name when that
    // goes further: with highest 9000, names 1 to 9255 are tested for each of the nine kinds.
    const GLuint last = std::max<GLuint>(highestNameInUse() + 256, 8192);
    long alive = 0;
    for (const char* kind : kinds) {
        // Each glIs function is looked up by name through the bench's GL loader; a missing entry
        // point ends the run.
        auto is = reinterpret_cast<IsFn>(fx::lookupGlFunction(kind));
        if (!is) fatal(std::string("missing ") + kind);
        // A name counts once for every kind whose glIs function accepts it; only the change
        // between the start and end samples matters.
        for (GLuint name = 1; name < last; ++name)
            alive += is(name) ? 1 : 0;
    }
    return alive;
}

double residentMegabytes() {
    // The second field of /proc/self/statm is the count of resident pages; with 4096-byte pages,
    // 25600 pages give 100 MB. If the file cannot be read, both fields stay 0 and so does the
    // result.
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string pluginPath() {
    // The environment variable wins. Otherwise the plug-in is looked for one directory above the
    // running executable: /opt/build/bench/soak_bench gives /opt/build/bench/../Blazonet.so.
    if (const char* p = std::getenv("BLAZONET_PLUGIN")) return p;
    char exe[4096] = {};
    // readlink does not terminate the string, so only its n bytes are used. If the call fails,
    // ./soak_bench is used instead, giving ./../Blazonet.so.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, size_t(n)) : std::string("./soak_bench");
    dir = dir.substr(0, dir.find_last_of('/'));
    return dir + "/../Blazonet.so";
}

// The host side: the plug-in's entry point, an output framebuffer and an input picture.
struct SoakHost {
    // Resolved once in start(); every call to the plug-in goes through call() below.
    FF_Main_FuncPtr plugMain = nullptr;
    // The host's own GL objects, made by createTargets(). outputTexture is the colour attachment
    // of framebuffer, which each frame passes as the host framebuffer, and inputTexture is the
    // picture given as input 0.
    GLuint framebuffer = 0, outputTexture = 0, inputTexture = 0;
    std::vector<std::string> names; // parameter names by index

    // The context comes first, because createTargets() and the parameter queries below issue GL
    // commands.
    void start() {
        makeHeadlessContext();
        void* library = dlopen(pluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) fatal("cannot load " + pluginPath() + ": " + dlerror());
        plugMain = symbol<FF_Main_FuncPtr>(library, "plugMain");
        createTargets();
        // Global queries pass a null instance. If the count comes back as FF_FAIL, the loop is
        // skipped and names stays empty, so any later setFloat or setText ends the run. A null
        // name is kept as an empty string so positions still match parameter indices.
        const FFUInt32 count = callValue(FF_GET_NUM_PARAMETERS, 0, nullptr).UIntValue;
        for (FFUInt32 i = 0; count != FF_FAIL && i < count; ++i) {
            const auto* name =
                static_cast<const char*>(callValue(FF_GET_PARAMETER_NAME, i, nullptr).PointerValue);
            names.emplace_back(name ? name : "");
        }
    }

    void createTargets() {
        // The input is an opaque, warm-coloured upright band (for 640×360, x from 257 to 383 and y
        // below 288) on a surround whose alpha is 0.
        std::vector<uint8_t> figure(size_t(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* p = &figure[(size_t(y) * kWidth + size_t(x)) * 4];
                const bool body = x > kWidth * 2 / 5 && x < kWidth * 3 / 5 && y < kHeight * 4 / 5;
                p[0] = body ? 230 : 30, p[1] = body ? 190 : 160, p[2] = body ? 150 : 40;
                p[3] = body ? 255 : 0;
            }
        glGenTextures(1, &inputTexture);
        glBindTexture(GL_TEXTURE_2D, inputTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     figure.data());
        // Only the minifying filter is changed: the default one samples mipmaps, which this
        // texture lacks, and that would leave the texture incomplete for sampling.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glGenTextures(1, &outputTexture);
        glBindTexture(GL_TEXTURE_2D, outputTexture);
        // The output texture gets no data; its contents come only from the plug-in's frames.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, outputTexture,
                               0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            fatal("incomplete output framebuffer");
    }

    // Every call, parameter changes included, first binds the host framebuffer and the full
    // viewport as a host would, so no call sees state left by an earlier call or by the bench's
    // probes.
    FFMixed call(FFUInt32 code, FFMixed input, FFInstanceID instance) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, kWidth, kHeight);
        return plugMain(code, input, instance);
    }
    FFMixed callValue(FFUInt32 code, FFUInt32 value, FFInstanceID instance) {
        // FFMixed holds either a value or a pointer. Clearing the pointer first zeroes its full
        // width before the 32-bit value is written, so no stale upper bytes travel with it.
        FFMixed in;
        in.PointerValue = nullptr;
        in.UIntValue = value;
        return call(code, in, instance);
    }
    FFMixed callPointer(FFUInt32 code, const void* p, FFInstanceID instance) {
        FFMixed in;
        in.PointerValue = const_cast<void*>(p);
        return call(code, in, instance);
    }

    // Linear search over the names read in start(). An unknown name ends the run, so a renamed
    // parameter shows up at once instead of as a silent no-op.
    uint32_t index(const std::string& name) const {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return uint32_t(i);
        fatal("no parameter named " + name);
    }
    void setFloat(FFInstanceID instance, const char* name, float value) {
        SetParameterStruct s{index(name), {}};
        s.NewParameterValue.PointerValue = nullptr;
        // ffFloatBits carries the float's bit pattern in the unsigned field. Options are sent the
        // same way, as the float of their index.
        s.NewParameterValue.UIntValue = ffFloatBits(value);
        callPointer(FF_SET_PARAMETER, &s, instance);
    }
    void setText(FFInstanceID instance, const char* name, const std::string& text) {
        SetParameterStruct s{index(name), {}};
        // The pointer refers to the caller's string and is only relied on for the length of this
        // call.
        s.NewParameterValue.PointerValue = const_cast<char*>(text.c_str());
        callPointer(FF_SET_PARAMETER, &s, instance);
    }

    FFInstanceID instantiate() {
        // Instantiation passes the same 640×360 viewport; a null instance or FF_FAIL ends the run.
        const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
        const FFMixed r = callPointer(FF_INSTANTIATE_GL, &viewport, nullptr);
        if (!r.PointerValue || r.UIntValue == FF_FAIL) fatal("instantiation refused");
        return r.PointerValue;
    }
    void deinstantiate(FFInstanceID instance) { callValue(FF_DEINSTANTIATE_GL, 0, instance); }

    // One frame, finished, so its time includes the rendering.
    void frame(FFInstanceID instance) {
        // The texture and allocation sizes are equal, so the whole input is in use. The record
        // gives one input and names the bench's framebuffer as the host's.
        FFGLTextureStruct texture{kWidth, kHeight, kWidth, kHeight, inputTexture};
        FFGLTextureStruct* inputs[1] = {&texture};
        const ProcessOpenGLStruct record{1, inputs, framebuffer};
        if (callPointer(FF_PROCESS_OPENGL, &record, instance).UIntValue != FF_SUCCESS)
            fatal("a frame failed");
        glFinish();
    }
};

SoakHost& host() {
    // Created on first use, shared by both benchmarks and never freed, so the context and the
    // loaded plug-in last for the whole process. The function-local static makes the creation
    // happen only once.
    static SoakHost* h = [] {
        auto* created = new SoakHost();
        created->start();
        return created;
    }();
    return *h;
}

// Texts a show might throw at "Words", from tame to hostile.
std::string randomWords(std::mt19937& rng) {
    static const char* fixed[] = {
        "TELL|ME|WHY|BABE|SAME", "", "|||", "one two three", "ÄÖÜ|ÇA|ŒUVRE|ΣΟΦΙΑ",
        "\xff\xfe broken \xc3",  "A"};
    // Choices 0 to 6 each return a fixed text with chance 1/10, choices 7 and 8 make five random
    // words, and choice 9 makes 1 to 300. Words are 1 to 60 capitals joined by '|', so the longest
    // text is 300 × 60 + 299 = 18,299 characters.
    std::uniform_int_distribution<int> pick(0, 9);
    const int choice = pick(rng);
    if (choice < 7) return fixed[choice];
    std::string text;
    std::uniform_int_distribution<int> letter('A', 'Z'), length(1, 60), count(1, 300);
    const int words = choice == 9 ? count(rng) : 5;
    for (int w = 0; w < words; ++w) {
        if (w) text += '|';
        for (int n = length(rng); n > 0; --n)
            text += char(letter(rng));
    }
    return text;
}

// Every frame: words, font, look, key, layout, sizes and more, all at random.
void changeEverything(SoakHost& h, FFInstanceID instance, std::mt19937& rng) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Each option gets a uniform index from 0 to count - 1, sent as a float, so the counts here
    // decide which indices are tried.
    auto option = [&](const char* name, int count) {
        h.setFloat(instance, name, float(std::uniform_int_distribution<int>(0, count - 1)(rng)));
    };
    h.setText(instance, "Words", randomWords(rng));
    option("Font", 8);
    option("Look", 9);
    option("Subject Key", 6);
    option("Word Layout", 5);
    option("Word Motion", 5);
    option("Word Layer", 3);
    option("Background", 6);
    option("Change Every", 4);
    // Word Size takes values from 0.03 to 0.70 and Word Width from 0.5 to 2.5; the rest take 0 to
    // 1.
    h.setFloat(instance, "Word Size", 0.03f + unit(rng) * 0.67f);
    h.setFloat(instance, "Word Width", 0.5f + unit(rng) * 2.0f);
    h.setFloat(instance, "Word Y", unit(rng));
    h.setFloat(instance, "Auto Floor", unit(rng));
    h.setFloat(instance, "Mix", unit(rng));
    h.setFloat(instance, "Next", unit(rng));
    // Tempo ranges from 60 to 180 beats per minute, with a random bar phase.
    const SetBeatinfoStruct beat{60.0f + unit(rng) * 120.0f, unit(rng)};
    h.callPointer(FF_SET_BEAT_INFO, &beat, instance);
}

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of this thread; with llvmpipe rasterising here, a frame's whole cost, whatever
// else the machine is doing.
double threadCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct FrameTimes {
    double wallMs = 0, cpuMs = 0; // means per frame
};

// Mean times of `frames` frames, parameters changed before each.
FrameTimes timeFrames(SoakHost& h, FFInstanceID instance, std::mt19937& rng, int frames) {
    FrameTimes total;
    // Parameters are set outside the timed span, so the means cover only the processing call and
    // glFinish. frames must be positive, because the totals are divided by it.
    for (int f = 0; f < frames; ++f) {
        changeEverything(h, instance, rng);
        const Clock::time_point start = Clock::now();
        const double cpuStart = threadCpuMilliseconds();
        h.frame(instance);
        total.cpuMs += threadCpuMilliseconds() - cpuStart;
        total.wallMs += millisecondsSince(start);
    }
    return {total.wallMs / frames, total.cpuMs / frames};
}

void BM_Soak10000Frames(benchmark::State& state) {
    SoakHost& h = host();
    // A fixed seed gives the same parameter sequence on every run, so start and end figures can be
    // compared across runs.
    std::mt19937 rng(20261213);
    for (auto _ : state) {
        const FFInstanceID instance = h.instantiate();
        timeFrames(h, instance, rng, 500); // warm-up: every font decoded, every pass compiled
        // Sampled after the warm-up, so whatever the plug-in makes once on first use is in both
        // samples and drops out of the difference.
        const double rssStart = residentMegabytes();
        const long glStart = liveGlObjects();
        // Frame counts add to 10,000: 500 warm-up, 1000 timed as the start, 3500, 4000, then 1000
        // timed as the end; rss_MB_5000 is read once the first 5000 are done.
        const FrameTimes first = timeFrames(h, instance, rng, 1000);
        timeFrames(h, instance, rng, 3500);
        state.counters["rss_MB_5000"] = residentMegabytes();
        timeFrames(h, instance, rng, 4000);
        const FrameTimes last = timeFrames(h, instance, rng, 1000);
        state.counters["rss_MB_start"] = rssStart;
        state.counters["rss_MB_end"] = residentMegabytes();
        state.counters["gl_objects_start"] = double(glStart);
        state.counters["gl_objects_end"] = double(liveGlObjects());
        // The highest name now handed out shows whether names keep climbing even when the live
        // count stays flat.
        state.counters["gl_highest_name"] = double(highestNameInUse());
        state.counters["ms_per_frame_start"] = first.wallMs;
        state.counters["ms_per_frame_end"] = last.wallMs;
        state.counters["cpu_ms_per_frame_start"] = first.cpuMs;
        state.counters["cpu_ms_per_frame_end"] = last.cpuMs;
        h.deinstantiate(instance);
    }
}
// One iteration only, since the loop body is the whole soak; times are reported in seconds.
BENCHMARK(BM_Soak10000Frames)->Iterations(1)->Unit(benchmark::kSecond);

// One cycle: instantiate, one frame (so the lazily made atlas and floor targets exist), free.
void instanceCycle(SoakHost& h, std::mt19937& rng) {
    const FFInstanceID instance = h.instantiate();
    changeEverything(h, instance, rng);
    // Set after the random changes, so every cycle runs with Auto Floor on and Subject Key at
    // index 0, whatever was drawn.
    h.setFloat(instance, "Auto Floor", 1.0f);
    h.setFloat(instance, "Subject Key", 0.0f);
    h.frame(instance);
    h.deinstantiate(instance);
}

void BM_Soak1000InstanceCycles(benchmark::State& state) {
    SoakHost& h = host();
    std::mt19937 rng(7);
    for (auto _ : state) {
        // Sampled before this benchmark's first cycle; if the frame soak ran earlier in this
        // process, its instance has already been deinstantiated.
        const long glBefore = liveGlObjects();
        // Cycles add to 1,000: 50 warm-up, 100 timed as the start, 350 (rss_MB_500 is read after
        // cycle 500), 400, then 100 timed as the end. Each timed figure is total time over 100
        // cycles, covering instantiation, one frame and deinstantiation.
        for (int c = 0; c < 50; ++c)
            instanceCycle(h, rng); // warm-up
        const double rssStart = residentMegabytes();
        Clock::time_point start = Clock::now();
        for (int c = 0; c < 100; ++c)
            instanceCycle(h, rng);
        const double msStart = millisecondsSince(start) / 100;
        for (int c = 0; c < 350; ++c)
            instanceCycle(h, rng);
        state.counters["rss_MB_500"] = residentMegabytes();
        for (int c = 0; c < 400; ++c)
            instanceCycle(h, rng);
        start = Clock::now();
        for (int c = 0; c < 100; ++c)
            instanceCycle(h, rng);
        state.counters["ms_per_cycle_start"] = msStart;
        state.counters["ms_per_cycle_end"] = millisecondsSince(start) / 100;
        state.counters["rss_MB_start"] = rssStart;
        state.counters["rss_MB_end"] = residentMegabytes();
        state.counters["gl_objects_before"] = double(glBefore);
        state.counters["gl_objects_after"] = double(liveGlObjects());
    }
}
BENCHMARK(BM_Soak1000InstanceCycles)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
