#pragma once
// Progress of a long render on a terminal (frames, speed, time left); silent
// when standard error is not a terminal.
#include <chrono>
#include <cstdint>

namespace render {

class Progress {
  public:
    /// Shows progress only when `enabled` (standard error is a terminal).
    Progress(int64_t totalFrames, bool enabled);
    void frameDone(int64_t framesDone);
    /// Ends the progress line.
    void finish();

  private:
    using Clock = std::chrono::steady_clock;
    int64_t total_;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_, lastShown_;
};

} // namespace render
