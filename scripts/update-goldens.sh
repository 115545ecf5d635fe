#!/usr/bin/env bash
# Rewrites the golden frames in tests/golden/ from the current plug-in, after a change
# to the picture that is meant. Look at them (and `git diff --stat`) before committing.
# Usage: scripts/update-goldens.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/setup.sh base
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target golden_test
BLAZONET_UPDATE_GOLDENS=1 "$build/tests/golden_test"
# Check them as CI will.
"$build/tests/golden_test"
echo "update-goldens: rewrote tests/golden/*.png"
