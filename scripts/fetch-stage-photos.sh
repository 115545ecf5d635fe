#!/usr/bin/env bash
# Fetches the real photographs of people on which the person key's reach is measured
# (tests/stage/outlines.txt holds a hand-drawn outline of every person in them), and a real
# clip of people walking in a hall (vtest.avi, 768x576, 10 fps) for the key's steadiness.
# OpenCV's sample and documentation pictures from Debian's opencv-doc package; Debian's
# copyright file for it gives "Files: *" as Apache-2.0 AND BSD-3-Clause.
# The package is downloaded (about 96 MB, kept in the cache), not installed; only the
# pictures are unpacked. Usage: scripts/fetch-stage-photos.sh <out-dir>
set -euo pipefail

out="${1:?usage: fetch-stage-photos.sh <out-dir>}"
cache="${BLAZONET_PHOTO_CACHE:-$HOME/.cache/blazonet-photos}/stage"
package="opencv-doc"
version="4.6.0+dfsg-12"
doc="usr/share/doc/opencv-doc"

# path inside the package | sha256
photos=(
  "$doc/examples/data/messi5.jpg|1d570e49654e84c7a943918537bd9e5e1ef82920152e147c834006e235be97c9"
  "$doc/examples/data/basketball1.png|ba06f6701f7260998b430c39b6557f775497e6ce7b1a74f0b7ea6af371bf54a6"
  "$doc/opencv4/html/Background_Subtraction_Tutorial_frame.jpg|4a23c10042f0b8642a5e10413720c21e6febc619171ba400b3328abe0cdb57ca"
  "$doc/opencv4/html/studentsSample_input.jpg|4f7158ae7b403405d0879194d0afe590b063bc81479d944705102d9ff55a2c56"
  "$doc/opencv4/html/person_multi_det.jpg|ea8da5e7c7edbf13f4d3a88caf442c91c9af867b02e02d6ee1017dd8b958a4a5"
  "$doc/opencv4/html/face_swapped.jpg|302634120bc53f9327cb06c7cb265fc4741fef281514d8f3bd214749e53ce6cc"
  "$doc/examples/data/vtest.avi|45cddc9490be69345cbdab64ca583be65987e864ca408038e648db99e10516cf"
)

sha_ok() { [[ -f "$1" ]] && [[ "$(sha256sum "$1" | cut -d' ' -f1)" == "$2" ]]; }

all_ok() {
  for row in "${photos[@]}"; do
    IFS='|' read -r path sha <<<"$row"
    sha_ok "$1/$(basename "$path")" "$sha" || return 1
  done
}

# The two scikit-image pictures (astronaut, camera) come from the common photo script.
"$(dirname "$0")/fetch-test-photos.sh" "$out"

all_ok "$out" && exit 0
mkdir -p "$out" "$cache"

if ! all_ok "$cache"; then
  tmp="$(mktemp -d "$cache/.fetch.XXXXXX")"
  trap 'rm -rf "$tmp"' EXIT
  chmod 755 "$tmp"  # apt downloads as its own user where it can
  # The pinned version first; a later Debian revision is fine when the pictures match.
  (cd "$tmp" && { apt-get download -qq "$package=$version" || apt-get download -qq "$package" ||
    { apt-get update -qq && apt-get download -qq "$package"; }; }) >/dev/null 2>&1 ||
    { echo "fetch-stage-photos: cannot download $package from Debian" >&2; exit 1; }
  files=()
  for row in "${photos[@]}"; do files+=("./${row%%|*}"); done
  dpkg-deb --fsys-tarfile "$tmp"/*.deb | tar -x -C "$tmp" "${files[@]}"
  for row in "${photos[@]}"; do
    IFS='|' read -r path sha <<<"$row"
    sha_ok "$tmp/$path" "$sha" ||
      { echo "fetch-stage-photos: sha256 mismatch for $path in $package" >&2; exit 1; }
    cp "$tmp/$path" "$cache/$(basename "$path")"
  done
fi
for row in "${photos[@]}"; do cp "$cache/$(basename "${row%%|*}")" "$out/"; done
