#!/usr/bin/env bash
# Checks which rooms of the render tool (host/render/<room>/) include which: frames in (source),
# the GL side (gpu) and frames out (sink) meet only through media/, media stands on nothing of
# the tool, and nothing under host/ includes the effect (the tool is a client of the plug-in).
# Usage: scripts/check-render-rooms.sh [source-root]
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
render="$root/host/render"
failed=0
# room | rooms it may include besides itself and media/
allowed=(
  "media|"
  "source|run"
  "gpu|"
  "sink|run"
)
for row in "${allowed[@]}"; do
  room="${row%%|*}"
  others="${row#*|}"
  pattern="media|$room${others:+|$others}"
  [[ "$room" == media ]] && pattern="media"
  bad=$(grep -rnE '#include "host/render/[a-z]+/' "$render/$room" |
    grep -vE "#include \"host/render/($pattern)/" || true)
  if [[ -n "$bad" ]]; then
    echo "host/render/$room/ includes a room it must not (only ${pattern//|/, }):" >&2
    echo "$bad" >&2
    failed=1
  fi
done
effect=$(grep -rn '#include "effect/' "$root/host" || true)
if [[ -n "$effect" ]]; then
  echo "host/ includes the effect; share what it needs through a lower layer:" >&2
  echo "$effect" >&2
  failed=1
fi
exit "$failed"
