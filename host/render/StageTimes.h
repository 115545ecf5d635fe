#pragma once
// Where a render's time goes, stage by stage, for --stage-times. The GL stages
// are closed with glFinish while measuring, so the GPU's work lands in its own stage.
#include <chrono>
#include <cstdint>
#include <string>

namespace render {

enum class Stage { Input, Upload, Plugin, ReadBack, Output, Count };

struct StageTimes {
    double seconds[int(Stage::Count)] = {};
    int64_t frames = 0;

    /// Milliseconds per frame of each stage, one line.
    std::string report() const;
};

/// Adds the time from its start (or the last lap) to a stage.
class StageClock {
  public:
    explicit StageClock(StageTimes* times) : times_(times), last_(Clock::now()) {}
    void lap(Stage stage) {
        if (!times_) return;
        const Clock::time_point now = Clock::now();
        times_->seconds[int(stage)] += std::chrono::duration<double>(now - last_).count();
        last_ = now;
    }

  private:
    using Clock = std::chrono::steady_clock;
    StageTimes* times_;
    Clock::time_point last_;
};

} // namespace render
