/*
 * Shows a single status line on standard error, rewritten in place with a carriage return, giving
 * frames done, average speed and estimated time left. Updates are throttled; finish ends the line
 * with a newline only if one was printed.
 */
#include "host/render/cli/Progress.h"

#include <cstdio>

namespace render {

Progress::Progress(int64_t totalFrames, bool enabled)
    : total_(totalFrames), enabled_(enabled), start_(Clock::now()), lastShown_(start_) {}

void Progress::frameDone(int64_t framesDone) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    // A few updates a second is enough to read and costs nothing.
    if (framesDone < total_ && now - lastShown_ < std::chrono::milliseconds(250)) return;
    lastShown_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double fps = elapsed > 0 ? double(framesDone) / elapsed : 0.0;
    // Time left is remaining frames over the average speed so far: 300 of 900 frames in 20 s is 15
    // fps, so 40 s, shown as 0:40.
    const double left = fps > 0 ? double(total_ - framesDone) / fps : 0.0;
    std::fprintf(stderr, "\rframe %lld/%lld  %.1f fps  %d:%02d left ",
                 static_cast<long long>(framesDone), static_cast<long long>(total_), fps,
                 int(left) / 60, int(left) % 60);
    std::fflush(stderr);
    shown_ = true;
}

void Progress::finish() {
    if (shown_) std::fprintf(stderr, "\n");
    shown_ = false;
}

} // namespace render
