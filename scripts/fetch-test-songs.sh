#!/usr/bin/env bash
# Fetches real songs with a known beat grid for the beat tracker's tests and measurements:
# MIDI scores from Debian's openttd-openmsx (OpenMSX, GPL-2, as the package's copyright file
# states), rendered to sound with FluidSynth and the TimGM6mb General MIDI sound font (Debian's
# timgm6mb-soundfont, GPL-2), each with its beats from the score (scripts/midi-beats.py).
# The package is downloaded, not installed; only the scores are unpacked.
# Writes NAME.wav (44.1 kHz stereo) and NAME.beats into <out-dir>.
# Usage: scripts/fetch-test-songs.sh <out-dir>   (package cache: ~/.cache/blazonet-songs)
set -euo pipefail

out="${1:?usage: fetch-test-songs.sh <out-dir>}"
cache="${BLAZONET_SONG_CACHE:-$HOME/.cache/blazonet-songs}"
package="openttd-openmsx"
version="0.4.2-1"
inside="usr/share/games/openttd/baseset/openmsx"
font="/usr/share/sounds/sf2/TimGM6mb.sf2"
here="$(cd "$(dirname "$0")" && pwd)"

# score | sha256 | what it is
songs=(
  "boogi_marabi_redfarn.mid|f71b52c041f7f01c8925d03b1e598b0968bc189d3f0a37071585c5707eb91bbb|swung 3/4, 153 bpm"
  "mosey_along_redfarn.mid|9a2ef7782a37e5dee8d36ec91bf1e088dfc53e7bea4c2269d5667e497e09211d|4/4, 140 bpm"
  "run_for_your_life.mid|654f402855dd82d00a7b6ec596fa0aeb8906431224e79a57f115db8c2fb9a4d0|4/4, 170 bpm"
  "keep_on_rolling.mid|10418b9ee95137663c18e37d2a8a856829e650e29b8157f0ca006c7a856973df|4/4, 104 bpm"
  "midnight_snow_run.mid|a4c4e59cda05c2aee24bc909dc6f7743ddb75630fc11a9a0bb07e983d61a6db1|4/4, 120 bpm with tempo changes"
  "say_what_redfarn.mid|ffa6906657b807e99087246eb972440517d9fc91034ed25cb8e2cf987688c587|4/4, 143 bpm"
)

sha_ok() { [[ -f "$1" ]] && [[ "$(sha256sum "$1" | cut -d' ' -f1)" == "$2" ]]; }

all_ok() {
  for row in "${songs[@]}"; do
    IFS='|' read -r file sha _ <<<"$row"
    sha_ok "$1/$file" "$sha" || return 1
  done
}

[[ -f "$font" ]] || { echo "fetch-test-songs: no $font (scripts/setup.sh render)" >&2; exit 1; }
mkdir -p "$out" "$cache"
if ! all_ok "$cache"; then
  tmp="$(mktemp -d "$cache/.fetch.XXXXXX")"
  trap 'rm -rf "$tmp"' EXIT
  chmod 755 "$tmp"  # apt downloads as its own user where it can
  # The pinned version first; a later Debian revision is fine when the scores match.
  (cd "$tmp" && { apt-get download -qq "$package=$version" || apt-get download -qq "$package" ||
    { apt-get update -qq && apt-get download -qq "$package"; }; }) >/dev/null 2>&1 ||
    { echo "fetch-test-songs: cannot download $package from Debian" >&2; exit 1; }
  files=()
  for row in "${songs[@]}"; do files+=("./$inside/${row%%|*}"); done
  dpkg-deb --fsys-tarfile "$tmp"/*.deb | tar -x -C "$tmp" "${files[@]}"
  for row in "${songs[@]}"; do
    IFS='|' read -r file sha _ <<<"$row"
    sha_ok "$tmp/$inside/$file" "$sha" ||
      { echo "fetch-test-songs: sha256 mismatch for $file in $package" >&2; exit 1; }
    cp "$tmp/$inside/$file" "$cache/$file"
  done
fi
for row in "${songs[@]}"; do
  file="${row%%|*}"
  name="${file%.mid}"
  [[ -s "$out/$name.wav" && -s "$out/$name.beats" ]] && continue
  fluidsynth -q -n -i -r 44100 -g 0.6 -F "$out/$name.wav.part" "$font" "$cache/$file" >/dev/null 2>&1 ||
    { echo "fetch-test-songs: fluidsynth could not render $file" >&2; exit 1; }
  /usr/bin/python3 "$here/midi-beats.py" "$cache/$file" >"$out/$name.beats.part"
  mv "$out/$name.wav.part" "$out/$name.wav"
  mv "$out/$name.beats.part" "$out/$name.beats"
done
