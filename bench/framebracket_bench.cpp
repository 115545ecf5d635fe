// What the frame bracket costs a frame: beginFrame reads every row of the state table
// (about sixty glGet calls) and sets what the frame needs, restore puts back what changed.
// Timed with a host's state left as a VJ host might leave it (blending on, a scissor box,
// an unpack buffer bound) and with the defaults. A driver that runs GL on a second thread has to
// wait for it at every glGet; Mesa's does so with mesa_glthread=true, so run it both ways:
//
//   framebracket_bench [--frames N]
//   mesa_glthread=true framebracket_bench
#include "fx/gl/FrameBracket.h"
#include "fx/gl/Gl.h"
#include "fx/gl/GlFunctions.h"
#include "host/HeadlessGl.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double threadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) * 1e-3;
}

struct Cost {
    double wallUs = 0, cpuUs = 0;
};

// Mean cost of one beginFrame + restore over `frames`, after a few untimed ones.
Cost bracketCost(int frames) {
    fx::FrameBracket gl;
    for (int i = 0; i < 10; ++i) {
        gl.beginFrame(0);
        gl.restore();
    }
    glFinish();
    const Clock::time_point start = Clock::now();
    const double cpu = threadCpuUs();
    for (int i = 0; i < frames; ++i) {
        gl.beginFrame(0);
        gl.restore();
    }
    glFinish();
    const double wall = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    return {wall / frames, (threadCpuUs() - cpu) / frames};
}

// A host that leaves blending, a scissor box and an unpack buffer as it drew its own layer.
void leaveBusyHostState(uint32_t buffer) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    glScissor(10, 10, 100, 100);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
}

void leaveDefaultHostState() {
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_SCISSOR_TEST);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

} // namespace

int main(int argc, char** argv) {
    int frames = 2000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--frames" && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            frames = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: framebracket_bench [--frames N]\n");
            return 2;
        }
    }
    host::HeadlessGl context;
    std::string error;
    if (!context.create(error)) {
        std::fprintf(stderr, "framebracket_bench: headless GL context: %s\n", error.c_str());
        return 1;
    }
    if (fx::loadGlFunctions() != 0) {
        std::fprintf(stderr, "framebracket_bench: GL entry points missing\n");
        return 1;
    }
    const char* glthread = std::getenv("mesa_glthread");
    std::printf("Frame bracket on %s, mesa_glthread=%s, %d frames each\n\n",
                context.renderer().c_str(), glthread ? glthread : "(unset)", frames);
    std::printf("| host state | wall µs a frame | thread CPU µs a frame |\n|---|---:|---:|\n");

    uint32_t buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 64, nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

    leaveDefaultHostState();
    const Cost plain = bracketCost(frames);
    std::printf("| defaults | %.1f | %.1f |\n", plain.wallUs, plain.cpuUs);
    leaveBusyHostState(buffer);
    const Cost busy = bracketCost(frames);
    std::printf("| blending, scissor box, unpack buffer | %.1f | %.1f |\n", busy.wallUs,
                busy.cpuUs);
    leaveDefaultHostState();
    glDeleteBuffers(1, &buffer);
    return glGetError() == GL_NO_ERROR ? 0 : 1;
}
