#!/usr/bin/env bash
# How well blazonet-beats finds the beat of songs with a known grid, per song: tempo and beats
# a bar found and true, the share of true beats with a found beat within 35 ms, the share of
# true bar starts with a found bar start within 35 ms, and the CPU seconds of the analysis.
# Two sets: real band recordings with their note charts' grids (scripts/fetch-band-songs.sh;
# the rows marked "held out" took no part in any tuning) and MIDI scores rendered to sound
# (scripts/fetch-test-songs.sh). With BEFORE_BUILD, another build's blazonet-beats is measured
# beside it (columns "before").
# Usage: bench/beat_accuracy.sh [BUILD_DIR] [BEFORE_BUILD]
set -euo pipefail
build="${1:-build}"
before="${2:-}"
here="$(cd "$(dirname "$0")" && pwd)"
band="$build/band-songs" midi="$build/test-songs"
"$here/../scripts/fetch-band-songs.sh" "$band"
"$here/../scripts/fetch-test-songs.sh" "$midi"
held_out="chaos_god escape_from_chaosland"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# run BEATS_TOOL SONG NAME: prints the found grid's file (or refused:REASON) and the CPU seconds.
run() {
  local out="$work/$3.$RANDOM" cpu
  if /usr/bin/time -f "%U %S" -o "$work/time" "$1" "$2" >"$out" 2>"$work/log"; then
    cpu="$(awk '{printf "%.1f", $1 + $2}' "$work/time")"
    printf "%s %s" "$out" "$cpu"
  else
    printf "refused:%s -" "$(tail -1 "$work/log" | sed 's/^blazonet-beats: //; s/ /~/g')"
  fi
}

head="| set | song | true tempo, bar |"
line="|---|---|---|"
for who in ${before:+before} after; do
  head+=" $who: tempo | bar | beats | bars | CPU s |"
  line+="---|---|---|---|---|"
done
printf "%s\n%s\n" "$head" "$line"
for truth in "$band"/*.beats "$midi"/*.beats; do
  name="$(basename "$truth" .beats)"
  song="${truth%.beats}.ogg"
  [[ -f "$song" ]] || song="${truth%.beats}.wav"
  case "$truth" in
    "$midi"/*) set=midi ;;
    *) set=band; [[ " $held_out " == *" $name "* ]] && set="band, held out" ;;
  esac
  args=()
  [[ -n "$before" ]] && read -r f c <<<"$(run "$before/blazonet-beats" "$song" "$name.b")" && args+=("${f//\~/ }" "$c")
  read -r f c <<<"$(run "$build/blazonet-beats" "$song" "$name.a")"
  args+=("${f//\~/ }" "$c")
  /usr/bin/python3 "$here/beat_score.py" "$set" "$name" "$truth" "${args[@]}"
done
