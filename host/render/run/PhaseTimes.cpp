/*
 * Measures CPU time for the render's phases and reports per-frame averages. RenderCpuClock sums
 * the calling thread's CPU clock and the clocks of the llvmpipe threads it found; report() divides
 * each phase's wall and CPU seconds by the frame count. attach() only lists threads that exist
 * when it runs, so rasteriser threads started later are not counted.
 */
#include "host/render/run/PhaseTimes.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>

namespace render {
namespace {

double secondsOf(clockid_t clock) {
    timespec t{};
    // A failed clock read counts as zero instead of an error.
    if (clock_gettime(clock, &t) != 0) return 0;
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The CPU clock of another thread of this process, as glibc's pthread_getcpuclockid makes it.
clockid_t threadClock(long tid) {
    return clockid_t((~static_cast<unsigned long>(tid) << 3) | 6u);
}

} // namespace

void RenderCpuClock::attach() {
    // Clearing first makes a second attach replace the list instead of adding duplicates.
    helpers_.clear();
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        // Matches any thread whose name begins with "llvmpipe".
        if (name.compare(0, 8, "llvmpipe") == 0)
            helpers_.push_back(threadClock(std::stol(entry->d_name)));
    }
    closedir(tasks);
}

double RenderCpuClock::seconds() const {
    double total = secondsOf(CLOCK_THREAD_CPUTIME_ID);
    for (clockid_t helper : helpers_)
        total += secondsOf(helper);
    return total;
}

double processCpuSeconds() {
    return secondsOf(CLOCK_PROCESS_CPUTIME_ID);
}

std::string PhaseTimes::report() const {
    static const char* const names[] = {
        "waiting for the decoder", "upload", "input passes", "plug-in", "output pass", "read-back",
        "handing to the encoder"};
    std::string text = "per frame (" + std::to_string(frames) + " frames), wall (CPU) ms:";
    // With zero frames the totals are shown undivided instead of dividing by zero.
    const double n = frames > 0 ? double(frames) : 1.0;
    double phased = 0;
    for (int s = 0; s < int(Phase::Count); ++s) {
        char part[96];
        std::snprintf(part, sizeof part, "%s %s %.1f (%.1f)", s ? "," : "", names[s],
                      seconds[s] * 1000.0 / n, cpuSeconds[s] * 1000.0 / n);
        text += part;
        phased += cpuSeconds[s];
    }
    char rest[160];
    // Loop CPU that the phases do not account for is put down to the other threads: with 10
    // frames, loopCpuSeconds 2.0 and phases summing to 1.5, this shows 50.0 ms per frame.
    std::snprintf(rest, sizeof rest,
                  "; CPU of the other threads (pipe I/O) %.1f, whole process %.1f; %zu rasteriser "
                  "threads",
                  (loopCpuSeconds - phased) * 1000.0 / n, loopCpuSeconds * 1000.0 / n,
                  cpu.threads());
    text += rest;
    return text;
}

} // namespace render
