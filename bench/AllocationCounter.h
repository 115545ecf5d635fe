#pragma once
// Counts the heap allocations made on one thread while asked to, and tells the
// plug-in's own from the GL driver's. The benchmark process replaces the allocator's
// entry points; the plug-in, loaded with dlopen, shares them.
#include <string>
#include <vector>

namespace bench {

struct AllocationCount {
    long plugin = 0; // the nearest caller outside the C and C++ runtimes is the plug-in
    long driver = 0; // it is anything else: the GL library, the driver, its JIT code
};

/// Records where every loaded library's code lies; call after the plug-ins `pluginFiles`
/// (paths or file names) are loaded and before counting. With `tracePluginAllocations`
/// the stack of every allocation by the plug-in goes to standard error.
void mapLoadedCode(const std::vector<std::string>& pluginFiles,
                   bool tracePluginAllocations = false);

/// Counts this thread's allocations from now on.
void startCountingAllocations();
/// Stops counting and returns what was counted since the start.
AllocationCount stopCountingAllocations();

} // namespace bench
