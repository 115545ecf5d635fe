#!/usr/bin/env bash
# Fetches real band recordings with a known beat grid for the beat tracker's tests and
# measurements: the songs of Debian's Frets on Fire song packages (studio recordings by
# Muldjord, CC BY-SA 3.0, and by Sectoid, an MIT-style licence, as the packages' copyright
# files state; copied beside the songs), each with its beats and bar starts from the tempo map
# of its note chart (scripts/midi-beats.py). The packages are downloaded, not installed.
# The charts of the Sectoid songs sit a little before the sound: their grids are shifted by
# the offset that puts them on the recording's onsets as the Muldjord charts are (measured once
# over each whole song, 5 ms steps; the tempo is steady, the offset the same throughout).
# Writes NAME.ogg and NAME.beats into <out-dir>.
# Usage: scripts/fetch-band-songs.sh <out-dir>   (package cache: ~/.cache/blazonet-songs)
set -euo pipefail

out="${1:?usage: fetch-band-songs.sh <out-dir>}"
cache="${BLAZONET_SONG_CACHE:-$HOME/.cache/blazonet-songs}"
inside="usr/share/games/fretsonfire/data/songs"
here="$(cd "$(dirname "$0")" && pwd)"
tool=fetch-band-songs
source "$here/lib/pinned.sh"

# name | folder in the package | sha256 of song.ogg | sha256 of notes.mid | grid offset (s) | what it is
muldjord=(
  "armygeddon|muldjord/armygeddon|3912690dfdf264df3c0e6ce4057e1ef2617d159e3fe873172762ebe3b8a15dd2|85bc3a4c07f51c6a691c678f882252a5de6b4956e0e65e4041e0957aeb32c932|0|metal, 170 bpm"
  "chaos_god|muldjord/chaos_god|e3ea47b66cfcacc853aa03e4dd5aa3262a73468b4a8aab240de9e00b13373127|cb96c4ad5fcb9e2efc11ff007000bdab49636532813a9f4586e2eabc76eab2f1|0|metal, 170 bpm"
  "internal_degeneration|muldjord/internal_degeneration|37c8afa938c155af45645af94d61eebeba11e975b4c8be8f61a04a2f97e1327d|0c01a0bb16f83b2a140871cf536f4df48a77d493ca91ed32b8830ad80cba28e3|0|metal, 190 bpm"
  "mutilated_mime|muldjord/mutilated_mime|91e2197f397b9f072e3561166a28888d84284f8d1c7016a7b80fe9679565804f|1e8a2e13fbfb0e67d0e578d380cc92cb237258935f0705e738351523ae7af3bb|0|metal, 180 bpm"
)
sectoid=(
  "escape_from_chaosland|sectoid/Escape from chaosland|f6da011002059676d5bceddc0a135c2a1bfc6ad629ba1c052f8db440c044c710|9cc1e11b436510e7840091830a483425fbacfe6dc3faa27296e4731f6f588fa8|0.020|rock, 135 bpm"
  "feelings|sectoid/Feelings|8f3b11be42b4caf1b277c62a46436f015a0bcc559ca53871899ada23c6837bf5|f5a0ee20273c1f5de950d4e217e3470d2959a538894e7a10d71546b6bc44f52f|0.025|ballad, 95 bpm"
  "metal_madness|sectoid/Metal madness|22d096855d628c1f892dd1770573f6de8bd5150c6db63f86c8c15386f9d4b4e6|85f0c3a06d298958faad3575b9100108d135bb9847b157a73fb3de8a91f6d48a|0.035|metal, 150 bpm"
  "war_of_freedom|sectoid/War of freedom|b44e3c119d36cac6713940ff04e750c009b7c3636920414d9be72eeb0407d039|b76367a39417a9a11e2f29f5c049da2d880fb5f89330c6976b0ff5038edf0568|0.035|rock, 140 bpm"
)

# package version songs...: the songs' files, checked and kept in the cache.
fetch_package() {
  local package="$1" version="$2" copyright="$3" row name folder ogg mid rows=()
  shift 3
  for row in "$@"; do
    IFS='|' read -r name folder ogg mid _ <<<"$row"
    rows+=("$inside/$folder/song.ogg|$name.ogg|$ogg" "$inside/$folder/notes.mid|$name.mid|$mid")
  done
  rows+=("usr/share/doc/$package/copyright|$package.copyright|$copyright")
  deb_rows "$cache" "$package" "$version" "${rows[@]}"
}

fetch_package fretsonfire-songs-muldjord 2.dfsg-2.1 3e8443bee1b96aa9fc9c29c88933a967e59345baa1966a47960b8503065ae7dc "${muldjord[@]}"
fetch_package fretsonfire-songs-sectoid 1.dfsg-3.1 7bcad6ce53a15f7196d4c93b326272e004cdb5b9ce4871f2eee13ccf707bb747 "${sectoid[@]}"
mkdir -p "$out"
for row in "${muldjord[@]}" "${sectoid[@]}"; do
  IFS='|' read -r name _ _ _ offset _ <<<"$row"
  [[ -s "$out/$name.ogg" && -s "$out/$name.beats" ]] && continue
  /usr/bin/python3 "$here/midi-beats.py" "$cache/$name.mid" "$offset" >"$out/$name.beats.part"
  cp "$cache/$name.ogg" "$out/$name.ogg"
  mv "$out/$name.beats.part" "$out/$name.beats"
done
cp "$cache"/fretsonfire-songs-*.copyright "$out/"
