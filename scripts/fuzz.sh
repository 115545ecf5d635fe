#!/usr/bin/env bash
# Fuzzes the word list parser for a bounded time on a copy of the kept corpus.
# Usage: scripts/fuzz.sh <seconds>
# Exits non-zero on any finding (crash, sanitizer report, failed check, timeout, memory blow-up).
set -euo pipefail

if [[ $# -ne 1 || ! $1 =~ ^[0-9]+$ || $1 -lt 1 ]]; then
    echo "usage: scripts/fuzz.sh <seconds>" >&2
    exit 2
fi
seconds=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-fuzz"
run="$build/run"

"$root/scripts/setup.sh" base fuzz
cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target wordlist_fuzz

rm -rf "$run"
mkdir -p "$run/corpus" "$run/artifacts"
cp "$root/fuzz/corpus/wordlist/"* "$run/corpus/"

# Hosts cut texts to 4096 bytes, so longer inputs say nothing new.
log="$run/wordlist_fuzz.log"
status=0
"$build/wordlist_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$run/artifacts/" "$run/corpus" >"$log" 2>&1 || status=$?

stat() { grep -o "stat::$1: *[0-9]*" "$log" | grep -o '[0-9]*$' || echo "?"; }
echo "fuzz: wordlist_fuzz ran ${seconds} s: $(stat number_of_executed_units) executions," \
    "$(stat average_exec_per_sec) per second, corpus $(ls "$run/corpus" | wc -l) inputs"

if [[ $status -ne 0 || -n "$(ls -A "$run/artifacts")" ]]; then
    tail -n 60 "$log" >&2
    echo "fuzz: FINDING (exit status $status); inputs kept in $run/artifacts" >&2
    exit 1
fi
