#!/usr/bin/env bash
# How well blazonet-render finds the beat of real songs with a known grid: for each song that
# scripts/fetch-test-songs.sh makes (MIDI scores rendered to sound, the beats from the score),
# the tempo and metre found, the share of the score's beats with a found beat within 35 ms, and
# the share of its bar starts with a found bar start within 35 ms.
# Usage: bench/beat_accuracy.sh [BUILD_DIR] [SONG_DIR]
set -euo pipefail
build="${1:-build}"
songs="${2:-$build/test-songs}"
here="$(cd "$(dirname "$0")" && pwd)"
"$here/../scripts/fetch-test-songs.sh" "$songs"
printf "| song | tempo | beats a bar | beats within 35 ms | bars on the one |\n|---|---|---|---|---|\n"
for truth in "$songs"/*.beats; do
  name="$(basename "$truth" .beats)"
  if ! found="$("$build/blazonet-beats" "$songs/$name.wav" 2>"$songs/$name.found.log")"; then
    printf "| %s | refused: %s | | | |\n" "$name" "$(tail -1 "$songs/$name.found.log")"
    continue
  fi
  printf "%s\n" "$found" >"$songs/$name.found"
  python3 - "$truth" "$songs/$name.found" "$name" <<'PY'
import bisect, statistics, sys
def read(path):
    rows = [l.split() for l in open(path) if l.strip() and not l.startswith("#")]
    return [float(r[0]) for r in rows], [float(r[0]) for r in rows if r[-1] == "1"]
true_beats, true_bars = read(sys.argv[1])
beats, bars = read(sys.argv[2])
def share(want, have):
    hits = 0
    for t in want:
        i = bisect.bisect_left(have, t)
        near = [have[j] for j in (i - 1, i) if 0 <= j < len(have)]
        hits += any(abs(t - h) <= 0.035 for h in near)
    return hits / len(want)
tempo = 60 / statistics.median(b - a for a, b in zip(beats, beats[1:]))
per_bar = round(statistics.median(
    (j - i) for i, j in zip(*[[k for k, b in enumerate(beats) if b in set(bars)][s:] for s in (0, 1)])))
print("| %s | %.1f | %d | %.0f %% | %.0f %% |" % (sys.argv[3], tempo, per_bar,
      100 * share(true_beats, beats), 100 * share(true_bars, bars)))
PY
done
