#pragma once
// Where a render's time goes, phase by phase, for --phase-times: wall time and the
// CPU time of the GL thread together with llvmpipe's rasteriser threads (so a
// software GPU's work is counted where it is caused). The GL phases are closed
// with glFinish while measuring, so the GPU's work lands in its own phase.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace render {

enum class Phase {
    Input,      // waiting for the decoder's thread
    Upload,     // the frame into GL
    InputPass,  // the passes that make the plug-in's input
    Plugin,     //
    OutputPass, // the pass that makes the encoder's planes
    ReadBack,   // the frame out of GL
    Output,     // handing it to the encoder's thread
    Count
};

/// CPU time of the calling thread plus the threads a software rasteriser runs on.
class RenderCpuClock {
  public:
    /// Finds llvmpipe's threads (call once the GL context exists).
    void attach();
    double seconds() const;
    size_t threads() const { return helpers_.size(); }

  private:
    std::vector<clockid_t> helpers_;
};

struct PhaseTimes {
    double seconds[int(Phase::Count)] = {};
    double cpuSeconds[int(Phase::Count)] = {};
    double loopCpuSeconds = 0; // the whole process while frames were rendered
    int64_t frames = 0;
    RenderCpuClock cpu;

    /// Milliseconds per frame of each phase, wall and CPU, and the CPU left to other threads.
    std::string report() const;
};

/// Adds the time from its start (or the last lap) to a phase.
class PhaseClock {
  public:
    explicit PhaseClock(PhaseTimes* times)
        : times_(times), last_(Clock::now()), lastCpu_(times ? times->cpu.seconds() : 0) {}
    void lap(Phase phase) {
        if (!times_) return;
        const Clock::time_point now = Clock::now();
        const double cpu = times_->cpu.seconds();
        times_->seconds[int(phase)] += std::chrono::duration<double>(now - last_).count();
        times_->cpuSeconds[int(phase)] += cpu - lastCpu_;
        last_ = now;
        lastCpu_ = cpu;
    }

  private:
    using Clock = std::chrono::steady_clock;
    PhaseTimes* times_;
    Clock::time_point last_;
    double lastCpu_;
};

/// CPU seconds of the whole process so far.
double processCpuSeconds();

} // namespace render
