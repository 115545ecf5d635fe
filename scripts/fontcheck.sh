#!/usr/bin/env bash
# Measures how faithfully the embedded font atlases reproduce their fonts: builds the offline
# tools (build-tools/), fetches the source font files, runs fontcheck over fonts/*.json + .png,
# prints the table and the worst glyphs, and rewrites the "Quality" section of fonts/README.md.
# Usage: scripts/fontcheck.sh [fontcheck options...]   e.g. --dump /tmp/worst InterBlack
# With options the README is left alone, so a partial run never replaces the full table.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup.sh base fonts
cmake -S tools -B build-tools >/dev/null
cmake --build build-tools --target fontcheck -j2 >/dev/null
cache="$(scripts/fetch-fonts.sh)"
if [[ $# -eq 0 ]]; then set -- --readme fonts/README.md; fi
build-tools/fontcheck/fontcheck --fonts fonts --ttf "$cache" "$@"
