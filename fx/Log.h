#pragma once
// The plug-in's one way to report a problem: one row per message it can give, each written
// with the "[WemFX] " prefix to stderr always, and to the host's log when the host gave one.
#include "ffgl/FFGL.h"

#include <string>
#include <utility>
#include <vector>

namespace fx {

enum class LogItem : int {
    ShaderFailed,       // program, the driver's or the expander's words
    LinkFailed,         // program, the driver's words
    NoActiveUniform,    // program, uniform a table names
    PersonMatteOff,     // what could not be made
    PersonKeyOff,       // —
    StageGridUnmapped,  // —
    StageSweepIgnored,  // width, height in cells
    StageAnswerIgnored, // width, height in cells
    Count,
};

struct LogItemRow {
    LogItem item;
    const char* text; // each "{}" takes the next detail
};

inline constexpr LogItemRow kLogItems[] = {
    {LogItem::ShaderFailed, "shader {} failed:\n{}\n"},
    {LogItem::LinkFailed, "link {} failed:\n{}\n"},
    {LogItem::NoActiveUniform, "program {} has no active uniform {}\n"},
    {LogItem::PersonMatteOff, "person matte off: could not make {}\n"},
    {LogItem::PersonKeyOff,
     "person key unavailable: its programs failed to build; keying the whole picture\n"},
    {LogItem::StageGridUnmapped, "stage key: a read-back grid could not be mapped; skipped\n"},
    {LogItem::StageSweepIgnored, "stage key: ignored a sweep grid of {} x {} cells\n"},
    {LogItem::StageAnswerIgnored, "stage key: ignored a person answer of {} x {} cells\n"},
};

constexpr bool logItemsInOrder() {
    if (int(std::size(kLogItems)) != int(LogItem::Count)) return false;
    for (int i = 0; i < int(LogItem::Count); ++i)
        if (int(kLogItems[i].item) != i) return false;
    return true;
}
static_assert(logItemsInOrder(), "one row per LogItem, in enum order");

/// The item's line: the prefix, then its text with each "{}" replaced by the next detail.
std::string logText(LogItem item, const std::vector<std::string>& details = {});

/// Writes the item's line to stderr and to the host's log callback, if set.
void logItem(LogItem item, const std::vector<std::string>& details = {});

/// Process-wide; null stops forwarding. Safe to call while other threads log.
void setLogCallback(FFLogCallback callback);

/// Test seam: also hands each item to `watcher` (null: none), before its line is written.
using LogWatcher = void (*)(LogItem item, const std::string& line);
void setLogWatcherForTesting(LogWatcher watcher);

} // namespace fx
