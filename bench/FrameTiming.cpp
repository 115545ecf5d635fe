/*
 * Measures one call from the host's side in wall, thread-CPU, process-CPU and GPU time, together
 * with the heap allocations made during it. It also holds the pass-through layer the frames are
 * compared against and the statistics that summarise the samples. Before timeOnce can be used,
 * QueryGl::load must succeed. A Layer must be created before it draws and released afterwards.
 * Every statistic returns 0 for an empty vector.
 */
#include "FrameTiming.h"

#include "fx/gl/GlFunctions.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace bench {

// This is true only when all five query functions resolve. Any that do resolve stay set even when
// the result is false.
bool QueryGl::load() {
    genQueries = reinterpret_cast<PFNGLGENQUERIESPROC>(fx::lookupGlFunction("glGenQueries"));
    deleteQueries =
        reinterpret_cast<PFNGLDELETEQUERIESPROC>(fx::lookupGlFunction("glDeleteQueries"));
    beginQuery = reinterpret_cast<PFNGLBEGINQUERYPROC>(fx::lookupGlFunction("glBeginQuery"));
    endQuery = reinterpret_cast<PFNGLENDQUERYPROC>(fx::lookupGlFunction("glEndQuery"));
    getQueryObjectui64v = reinterpret_cast<PFNGLGETQUERYOBJECTUI64VPROC>(
        fx::lookupGlFunction("glGetQueryObjectui64v"));
    return genQueries && deleteQueries && beginQuery && endQuery && getQueryObjectui64v;
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // For example, 2 s and 500000 ns give 2000.5 ms.
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double nowMs() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// The first glFinish drains earlier GPU work so that the wall time covers only this call. The
// second glFinish makes the wall time include the GPU work the call queued. The allocation window
// sits inside the query, so only draw's allocations are counted. Allocations are added to running
// totals, not kept per call.
void timeOnce(const QueryGl& q, GLuint query, Samples& samples, const std::function<void()>& draw) {
    glFinish();
    const double start = nowMs();
    const double cpuStart = threadCpuMs();
    const double processStart = processCpuMs();
    q.beginQuery(GL_TIME_ELAPSED, query);
    startCountingAllocations();
    draw();
    const AllocationCount counted = stopCountingAllocations();
    q.endQuery(GL_TIME_ELAPSED);
    glFinish();
    samples.wallMs.push_back(nowMs() - start);
    samples.cpuMs.push_back(threadCpuMs() - cpuStart);
    samples.processCpuMs.push_back(processCpuMs() - processStart);
    GLuint64 ns = 0;
    // The same query object is reused on every call, so its result must be read here before the
    // next beginQuery. The result is in nanoseconds and is stored as milliseconds.
    q.getQueryObjectui64v(query, GL_QUERY_RESULT, &ns);
    samples.gpuMs.push_back(double(ns) / 1e6);
    samples.allocations.plugin += counted.plugin;
    samples.allocations.driver += counted.driver;
}

namespace {

// uMaxUV is always set to (1, 1) by Layer::draw, so the whole input texture is sampled.
const char* kCopyShader = R"(#version 410 core
in vec2 vUV;
out vec4 fragColor;
uniform sampler2D uIn;
uniform vec2 uMaxUV;
void main() {
    fragColor = texture(uIn, vUV * uMaxUV);
}
)";

} // namespace

bool Layer::create() {
    if (!program.build(kCopyShader, "bench_layer")) return false;
    // The vertex array holds no buffers. draw issues its three vertices with it bound.
    glGenVertexArrays(1, &vertexArray);
    return vertexArray != 0;
}

void Layer::release() {
    program.release();
    if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
    vertexArray = 0;
}

// Blending with ONE and ONE_MINUS_SRC_ALPHA composites premultiplied colour over the output.
// Afterwards the blend state, texture, vertex array and program are reset, so the next timed call
// does not inherit them. The output framebuffer stays bound.
void Layer::draw(const host::HostTexture& input, const host::HostFramebuffer& output) {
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

double mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? 0 : sum / double(v.size());
}

// The input is copied and sorted. For example, {4,1,3,2} sorts to 1,2,3,4, and since n is even the
// median is (2+3)/2 = 2.5.
double median(const std::vector<double>& samples) {
    if (samples.empty()) return 0;
    std::vector<double> v = samples;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double largest(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// For example, period 2 and v = {1,5,2,7} give phase 0 a mean of (1+2)/2 = 1.5 and phase 1 a mean
// of (5+7)/2 = 6, so the result is 6. Phases with no samples are skipped, and a period of 0 or
// less returns 0.
double largestPhaseMean(const std::vector<double>& v, int period) {
    double worst = 0;
    for (int phase = 0; phase < period; ++phase) {
        double sum = 0;
        int n = 0;
        for (size_t f = size_t(phase); f < v.size(); f += size_t(period), ++n)
            sum += v[f];
        if (n > 0) worst = std::max(worst, sum / n);
    }
    return worst;
}

} // namespace bench
