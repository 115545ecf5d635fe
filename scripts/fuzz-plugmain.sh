#!/usr/bin/env bash
# Fuzzes the host interface (plugMain's body on live instances, headless GL) for a
# bounded time on a copy of the kept corpus.
# Usage: scripts/fuzz-plugmain.sh <seconds> [--keep]
#   --keep  merges the inputs that found new coverage back into fuzz/corpus/plugmain.
# Exits non-zero on any finding (crash, sanitizer report, GL state left dirty, timeout,
# memory blow-up).
set -euo pipefail

if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ || $1 -lt 1 || ( $# -eq 2 && $2 != --keep ) || $# -gt 2 ]]; then
    echo "usage: scripts/fuzz-plugmain.sh <seconds> [--keep]" >&2
    exit 2
fi
seconds=$1
keep=${2:-}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-fuzz-plugmain"
run="$build/run"
kept="$root/fuzz/corpus/plugmain"

"$root/scripts/setup.sh" base fuzz
cmake -S "$root/fuzz/plugmain" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target plugmain_fuzz

rm -rf "$run"
mkdir -p "$run/corpus" "$run/artifacts"
cp "$kept/"* "$run/corpus/"

# Same sanitizer settings as `make test-sanitize` (see scripts/sanitize.sh).
export ASAN_OPTIONS="alloc_dealloc_mismatch=0:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
# llvmpipe rasterises on the calling thread, as in the sanitizer run.
export LP_NUM_THREADS=0

# 5,000 bytes of text plus the calls around it. A slow input is no finding below the
# timeout (llvmpipe under ASan takes seconds for a 16384² frame); past it, it is one.
log="$run/plugmain_fuzz.log"
status=0
"$build/plugmain_fuzz" -max_total_time="$seconds" -max_len=12000 -timeout=60 -report_slow_units=60 \
    -rss_limit_mb=3072 \
    -print_final_stats=1 -artifact_prefix="$run/artifacts/" "$run/corpus" >"$log" 2>&1 || status=$?

stat() { grep -o "stat::$1: *[0-9]*" "$log" | grep -o '[0-9]*$' || echo "?"; }
echo "fuzz: plugmain_fuzz ran ${seconds} s: $(stat number_of_executed_units) executions," \
    "$(stat average_exec_per_sec) per second, peak RSS $(stat peak_rss_mb) MB," \
    "corpus $(ls "$run/corpus" | wc -l) inputs"

if [[ $status -ne 0 || -n "$(ls -A "$run/artifacts")" ]]; then
    tail -n 60 "$log" >&2
    echo "fuzz: FINDING (exit status $status); inputs kept in $run/artifacts" >&2
    exit 1
fi

if [[ $keep == --keep ]]; then
    "$build/plugmain_fuzz" -merge=1 -max_len=12000 "$kept" "$run/corpus" >"$run/merge.log" 2>&1
    echo "fuzz: kept corpus now $(ls "$kept" | wc -l) inputs"
fi
