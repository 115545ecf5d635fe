#!/usr/bin/env bash
# Runs GL tests on a second driver: Mesa's softpipe instead of llvmpipe. Softpipe
# rasterises and rounds on its own code path, so a test that passes on both does not
# hang on one driver's arithmetic. It stops below OpenGL 4.1 unless told to report it;
# every test process checks that its context really is softpipe (Mesa falls back to
# llvmpipe without a word when softpipe is missing).
# The programs run whole, JOBS at a time, without CTest's per-test time limit (softpipe
# is many times slower than llvmpipe); each one's output goes to
# BUILD_DIR/softpipe/PROGRAM.log and is shown when it fails.
# Usage: scripts/softpipe.sh [BUILD_DIR] [PROGRAM...]
#   PROGRAM: test programs to run (default: the golden frames and the person key's).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
programs=("$@")
if [[ ${#programs[@]} -eq 0 ]]; then
  programs=(golden_test personkey_test personmatte_test glnet_test)
fi
jobs=${JOBS:-2}

scripts/setup.sh base
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs" --target Blazonet "${programs[@]}"
scripts/fetch-test-photos.sh "$build/test-photos" >/dev/null

export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=softpipe
export MESA_GL_VERSION_OVERRIDE=4.1 MESA_GLSL_VERSION_OVERRIDE=410
export BLAZONET_EXPECT_RENDERER=softpipe
logs=$build/softpipe
mkdir -p "$logs"
rm -f "$logs"/*.log "$logs"/*.failed

# One program: its log, its wall and CPU seconds on the last line, a .failed mark on failure.
run_one() {
  local name=$1 log=$logs/$1.log
  local TIMEFORMAT="[time] $name: %R s wall, %U s user, %S s system"
  { time "$build/tests/$name" >"$log" 2>&1 || touch "$logs/$name.failed"; } 2>>"$log"
  tail -n 1 "$log"
}
export -f run_one
export build logs

start=$SECONDS
printf '%s\n' "${programs[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
failed=0
for name in "${programs[@]}"; do
  grep -q '^\[gl\] renderer: softpipe' "$logs/$name.log" ||
    { echo "softpipe: $name did not report a softpipe context" >&2; touch "$logs/$name.failed"; }
  if [[ -e $logs/$name.failed ]]; then
    echo "softpipe: $name FAILED; its output ($logs/$name.log):" >&2
    cat "$logs/$name.log" >&2
    failed=1
  fi
done
[[ $failed -eq 0 ]] || exit 1
echo "softpipe: ${programs[*]} passed in $((SECONDS - start)) s"
