/*
 * Formats a LogItem's line from the kLogItems table, then hands it to the test watcher, writes it
 * to stderr, and passes it to the host callback when one is set. Both callbacks live in atomics,
 * so they can be swapped while other threads log.
 */
#include "fx/Log.h"

#include <atomic>
#include <cstdio>

namespace fx {
namespace {

// Hosts set it once from their main thread while frames may already log on another.
std::atomic<FFLogCallback> gLogCallback{nullptr};
std::atomic<LogWatcher> gWatcher{nullptr};

constexpr const char kPrefix[] = "[WemFX] ";

} // namespace

std::string logText(LogItem item, const std::vector<std::string>& details) {
    const int index = int(item);
    // An unknown item falls back to a template that prints only the first detail.
    const char* text = index >= 0 && index < int(LogItem::Count) ? kLogItems[index].text : "{}\n";
    std::string line = kPrefix;
    size_t next = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        // Details beyond the placeholders are dropped, and a placeholder without a detail prints
        // nothing; ++c skips the '}'.
        if (c[0] == '{' && c[1] == '}') {
            if (next < details.size()) line += details[next++];
            ++c;
        } else {
            line += *c;
        }
    }
    return line;
}

void logItem(LogItem item, const std::vector<std::string>& details) {
    const std::string line = logText(item, details);
    if (const LogWatcher watcher = gWatcher.load()) watcher(item, line);
    std::fputs(line.c_str(), stderr);
    // Flushed at once, so a line is not lost in a buffer if the host stops.
    std::fflush(stderr);
    if (const FFLogCallback callback = gLogCallback.load()) callback(line.c_str());
}

void setLogCallback(FFLogCallback callback) {
    gLogCallback.store(callback);
}

void setLogWatcherForTesting(LogWatcher watcher) {
    gWatcher.store(watcher);
}

} // namespace fx
