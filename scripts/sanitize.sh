#!/usr/bin/env bash
# Builds the plug-in, the host harness and the tests with sanitizers and runs them.
# Usage: scripts/sanitize.sh address   AddressSanitizer + UndefinedBehaviorSanitizer, every test
#        scripts/sanitize.sh thread    ThreadSanitizer, the concurrency test
# Build directories: build-asan, build-tsan. Exits non-zero on any failure or report.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
case "${1:-}" in
address)
    build="$root/build-asan"
    sanitize="address,undefined"
    ;;
thread)
    build="$root/build-tsan"
    sanitize="thread"
    ;;
*)
    echo "usage: scripts/sanitize.sh address|thread" >&2
    exit 2
    ;;
esac
jobs=${JOBS:-2}

"$root/scripts/setup.sh" base
start=$(date +%s)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLAZONET_SANITIZE="$sanitize" >/dev/null
# The address run builds everything (one parallel build beats one target after another);
# the thread run only the plug-in and the concurrency test.
if [[ $sanitize == thread ]]; then
    cmake --build "$build" -j"$jobs" --target Blazonet concurrency_test
else
    cmake --build "$build" -j"$jobs"
fi
echo "sanitize: $sanitize build took $(( $(date +%s) - start )) s"

# Mesa's own leaks, and only those, are suppressed by name. The LLVM inside Mesa's
# llvmpipe frees with free() what it took with operator new while compiling shaders;
# AddressSanitizer has no suppression by library for that check, so it is off.
# intercept_tls_get_addr=0: this runtime's tracking of dynamic TLS blocks hands the leak scan
# a bogus range for some heap layouts, and the scan crashes at exit ("Tracer caught signal 11"
# in ScanRangeForPointers), the same way every run of that build. The blocks are heap chunks
# reached from the thread's static TLS, which is still scanned, so no root is lost.
export ASAN_OPTIONS="detect_leaks=1:alloc_dealloc_mismatch=0:strict_init_order=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# llvmpipe rasterises on the calling thread: its worker threads synchronise through futexes
# that ThreadSanitizer cannot see, and LeakSanitizer has fewer threads to stop at exit.
export LP_NUM_THREADS=0
export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1"

cd "$build"
if [[ $sanitize == thread ]]; then
    ctest --output-on-failure -j"$jobs" -R '^Concurrency'
else
    ctest --output-on-failure -j"$jobs"
fi
