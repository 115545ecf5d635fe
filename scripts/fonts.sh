#!/usr/bin/env bash
# Regenerates the committed font data in fonts/: installs the tools' packages, fetches the
# pinned font files, builds the generator and writes each font's atlas PNG, description
# JSON and licence text. A rerun produces byte-identical files.
# Usage: scripts/fonts.sh [build-dir]   (default: build-tools)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-build-tools}"
cd "$root"

scripts/setup.sh base fonts
cache="$(scripts/fetch-fonts.sh)"
cmake -S tools -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target fontgen -j2 >/dev/null

# identifier|display name|npm package|version|file inside the package|sha256|symbols
mapfile -t fonts < <(grep -v '^#' fonts/fonts.txt)
((${#fonts[@]} > 0)) || { echo "fonts: no fonts in fonts/fonts.txt" >&2; exit 1; }

# Builds one font's atlas, description and licence copy.
generate() {
  local id="$1" display="$2" symbols="$3" source
  mapfile -t source <"$cache/$id.source"
  "$build/fontgen/fontgen" --ttf "$cache/$id.ttf" --name "$id" --display-name "$display" \
    --package "${source[0]}" --version "${source[1]}" --file "${source[2]}" \
    --sha256 "${source[3]}" --symbols "$symbols" --out-dir fonts
  cp "$cache/$id.LICENSE.txt" "fonts/LICENSE-$id.txt"
}

# Two fonts at a time; a failing one stops the script.
running=()
for row in "${fonts[@]}"; do
  IFS='|' read -r id display _ _ _ _ symbols <<<"$row"
  generate "$id" "$display" "$symbols" &
  running+=($!)
  if ((${#running[@]} >= 2)); then
    wait "${running[0]}"
    running=("${running[@]:1}")
  fi
done
for pid in "${running[@]}"; do wait "$pid"; done
