#!/usr/bin/env bash
# Runs GL tests on a second driver: Mesa's softpipe instead of llvmpipe. Softpipe
# rasterises and rounds on its own code path, so a test that passes on both does not
# hang on one driver's arithmetic. It stops below OpenGL 4.1 unless told to report it;
# every test process checks that its context really is softpipe (Mesa falls back to
# llvmpipe without a word when softpipe is missing).
# Usage: scripts/softpipe.sh [BUILD_DIR] [PROGRAM...]
#   PROGRAM: test programs to run (default: the golden frames and the person key's).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
programs=("$@")
if [[ ${#programs[@]} -eq 0 ]]; then
  programs=(golden_test goldencomparison_test personkey_test personmatte_test glnet_test)
fi

scripts/setup.sh base
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target Blazonet "${programs[@]}"

export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=softpipe
export MESA_GL_VERSION_OVERRIDE=4.1 MESA_GLSL_VERSION_OVERRIDE=410
export BLAZONET_EXPECT_RENDERER=softpipe
labels=$(IFS='|'; echo "^(${programs[*]})\$")
start=$SECONDS
(cd "$build" && ctest -L "$labels" --output-on-failure -j"${JOBS:-2}" --timeout 1800)
echo "softpipe: ${programs[*]} passed in $((SECONDS - start)) s"
