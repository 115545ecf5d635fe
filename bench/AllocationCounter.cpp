/*
 * Replaces the C allocator's entry points so that each allocation on a counting thread walks its
 * own call stack and is charged either to the plug-in or to the driver. mapLoadedCode fills a
 * shared table with the executable segments of every loaded object, each tagged runtime, plug-in
 * or other by its file name. noteAllocation skips runtime frames and charges the allocation by the
 * first frame left. The table is written only by mapLoadedCode, so it must run after the plug-ins
 * are loaded and before counting. The flags and counts are thread_local, so only the thread
 * between startCountingAllocations and stopCountingAllocations is counted.
 */
#include "AllocationCounter.h"

#include <execinfo.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace {

enum class CodeKind { Runtime, Plugin, Other };

struct CodeRange {
    uintptr_t begin = 0, end = 0;
    CodeKind kind = CodeKind::Other;
};

// A fixed array is searched from inside malloc without allocating. Segments past 512 are dropped,
// and their addresses then count as Other.
constexpr int kMaxRanges = 512;
CodeRange gRanges[kMaxRanges];
int gRangeCount = 0;
std::vector<std::string> gPluginNames; // file names, without their folders

bool gTrace = false; // print the stack of each plug-in allocation

thread_local bool tCounting = false;
thread_local bool tInside = false; // the unwinder's own calls are not counted
thread_local bench::AllocationCount tCount;

// The executable itself (empty name) and the runtimes every library calls through.
CodeKind kindOf(const char* path) {
    // The executable has an empty name, so its frames, including this file's malloc wrappers and
    // noteAllocation, count as Runtime and are skipped. Plug-in names are checked before the
    // runtime prefixes and must match exactly. For example, "/usr/lib/libstdc++.so.6" becomes
    // "libstdc++.so.6", which starts with "libstdc++.so" and so is Runtime.
    if (!path || !*path) return CodeKind::Runtime;
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    for (const std::string& plugin : gPluginNames)
        if (plugin == name) return CodeKind::Plugin;
    const char* runtimes[] = {"libc.so", "libstdc++.so", "libgcc_s.so", "libm.so", "ld-linux"};
    for (const char* r : runtimes)
        if (std::strncmp(name, r, std::strlen(r)) == 0) return CodeKind::Runtime;
    return CodeKind::Other;
}

// dl_iterate_phdr calls this once per loaded object, and returning 0 keeps it going. Only
// loadable, executable segments are kept, shifted by the object's load address, and each end is
// exclusive.
int addRanges(dl_phdr_info* info, size_t, void*) {
    const CodeKind kind = kindOf(info->dlpi_name);
    for (int i = 0; i < info->dlpi_phnum && gRangeCount < kMaxRanges; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
        const uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
        gRanges[gRangeCount++] = {begin, begin + ph.p_memsz, kind};
    }
    return 0;
}

CodeKind kindAt(void* pc) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(pc);
    for (int i = 0; i < gRangeCount; ++i)
        if (a >= gRanges[i].begin && a < gRanges[i].end) return gRanges[i].kind;
    return CodeKind::Other; // not in any library: JIT-compiled driver code
}

// tInside makes allocations made by backtrace itself return at once, so they are neither counted
// nor able to recurse. The first frame outside the runtimes decides the charge. If every frame is
// a runtime frame, caller stays Other and the allocation goes to the driver.
void noteAllocation() {
    if (!tCounting || tInside) return;
    tInside = true;
    void* frames[48];
    const int n = backtrace(frames, 48);
    CodeKind caller = CodeKind::Other;
    for (int i = 0; i < n; ++i) {
        const CodeKind k = kindAt(frames[i]);
        if (k == CodeKind::Runtime) continue;
        caller = k;
        break;
    }
    if (caller == CodeKind::Plugin) {
        ++tCount.plugin;
        if (gTrace) {
            static const char kHeader[] = "effect_bench: allocation by the plug-in:\n";
            write(2, kHeader, sizeof kHeader - 1);
            backtrace_symbols_fd(frames, n, 2); // writes without allocating
        }
    } else
        ++tCount.driver;
    tInside = false;
}

} // namespace

namespace bench {

void mapLoadedCode(const std::vector<std::string>& pluginFiles, bool tracePluginAllocations) {
    gTrace = tracePluginAllocations;
    // Only base names are kept, because kindOf compares them with the file names of the loaded
    // objects.
    gPluginNames.clear();
    for (const std::string& file : pluginFiles) {
        const size_t slash = file.find_last_of('/');
        gPluginNames.push_back(slash == std::string::npos ? file : file.substr(slash + 1));
    }
    gRangeCount = 0;
    dl_iterate_phdr(addRanges, nullptr);
    void* frames[4];
    backtrace(frames, 4); // loads the unwinder now, not inside a counted allocation
}

void startCountingAllocations() {
    // Only the calling thread's counts are reset.
    tCount = {};
    tCounting = true;
}

AllocationCount stopCountingAllocations() {
    tCounting = false;
    return tCount;
}

} // namespace bench

// The allocator's entry points, each noted and then served by the C library.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) noexcept {
    noteAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
    noteAllocation();
    return __libc_calloc(count, size);
}
// Every call counts as one allocation, whatever p and size are.
void* realloc(void* p, size_t size) noexcept {
    noteAllocation();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) noexcept {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
// This is served by the same C-library routine as memalign.
void* aligned_alloc(size_t alignment, size_t size) noexcept {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    // On failure *out is left as it was.
    noteAllocation();
    void* p = __libc_memalign(alignment, size);
    if (!p) return 12; // ENOMEM, as the C library reports it
    *out = p;
    return 0;
}
}
