#pragma once
// Timing one GL call from the host's side: CPU time of the calling thread, wall time between
// two glFinish and GPU time by a GL_TIME_ELAPSED query, with the heap allocations made
// during the call; and the pass-through layer every frame is measured against.
#include "AllocationCounter.h"
#include "fx/gl/Gl.h"
#include "fx/gl/ShaderProgram.h"
#include "host/HostGl.h"

#include <functional>
#include <vector>

namespace bench {

struct QueryGl {
    PFNGLGENQUERIESPROC genQueries = nullptr;
    PFNGLDELETEQUERIESPROC deleteQueries = nullptr;
    PFNGLBEGINQUERYPROC beginQuery = nullptr;
    PFNGLENDQUERYPROC endQuery = nullptr;
    PFNGLGETQUERYOBJECTUI64VPROC getQueryObjectui64v = nullptr;

    bool load();
};

/// Per-call samples of one drawing and the allocations made during the calls.
struct Samples {
    std::vector<double> gpuMs, wallMs, cpuMs;
    std::vector<double> processCpuMs; // every thread's: llvmpipe's rasterisers when it runs them
    AllocationCount allocations;
};

/// CPU time of the calling thread: with llvmpipe rasterising on it (LP_NUM_THREADS=0), the
/// whole frame's work, whatever else the machine runs.
double threadCpuMs();
/// CPU time of every thread of the process.
double processCpuMs();
double nowMs();

/// Times one call of `draw` into `samples`, with `query` for the GPU time.
void timeOnce(const QueryGl& q, GLuint query, Samples& samples, const std::function<void()>& draw);

/// One full-screen draw of the input blended premultiplied-over the output: one layer, what
/// a host pays to composite one clip.
struct Layer {
    fx::ShaderProgram program;
    GLuint vertexArray = 0;

    bool create();
    void release();
    void draw(const host::HostTexture& input, const host::HostFramebuffer& output);
};

double mean(const std::vector<double>& v);
double median(const std::vector<double>& v);
double largest(const std::vector<double>& v);
/// The largest of the means of each phase when the samples cycle through `period` phases
/// (frame f in phase f % period): the dearest phase of a cycle, its repeats averaged.
double largestPhaseMean(const std::vector<double>& v, int period);

} // namespace bench
