#!/usr/bin/env bash
# Runs ctest in the current build directory (arguments pass through) under the sanitizers.
# LeakSanitizer's stop-the-world tracer now and then crashes at process exit after a test has
# passed ("Tracer caught signal 11", google/sanitizers#1353): no leak was found or missed, the
# scan itself died. A failed test whose output is exactly that is run once more, and said so;
# any other failure, or the same crash twice, fails the run.
set -uo pipefail

if ctest "$@"; then
    exit 0
fi

log=Testing/Temporary/LastTest.log
failed=Testing/Temporary/LastTestsFailed.log
if [[ ! -f $log || ! -f $failed ]]; then
    echo "sanitize: ctest failed and left no log to read" >&2
    exit 1
fi

# The output ctest kept for one test.
test_output() {
    awk -v name="$1" '
        index($0, "Testing: " name) && substr($0, length($0) - length(name) + 1) == name { on = 1 }
        on { print }
        on && /" end time: / { exit }' "$log"
}

# The test body passed and the only complaint is the tracer's crash.
tracer_crash_only() {
    local output=$1
    grep -q "LeakSanitizer has encountered a fatal error" <<<"$output" &&
        grep -q "Tracer caught signal" <<<"$output" &&
        grep -q "^\[  PASSED  \]" <<<"$output" &&
        ! grep -q "ERROR: \(Address\|Leak\)Sanitizer:\|runtime error:\|\[  FAILED  \]" <<<"$output"
}

names=()
while IFS= read -r line; do
    name=${line#*:}
    if ! tracer_crash_only "$(test_output "$name")"; then
        echo "sanitize: $name failed" >&2
        exit 1
    fi
    names+=("$name")
done <"$failed"

echo "sanitize: LeakSanitizer's tracer crashed at exit after ${names[*]} passed; running again"
ctest --rerun-failed --output-on-failure
