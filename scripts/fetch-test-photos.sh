#!/usr/bin/env bash
# Fetches real photographs for the person-segmentation sense checks: scikit-image's sample
# pictures from Debian's python3-skimage package (astronaut: NASA, public domain; camera:
# CC0, Lav Varshney; as the package's data documentation states).
# The package is downloaded, not installed; only the pictures are unpacked.
# Usage: scripts/fetch-test-photos.sh <out-dir>   (package cache: ~/.cache/blazonet-photos)
set -euo pipefail

out="${1:?usage: fetch-test-photos.sh <out-dir>}"
cache="${BLAZONET_PHOTO_CACHE:-$HOME/.cache/blazonet-photos}"
package="python3-skimage"
version="0.19.3-8"
inside="usr/lib/python3/dist-packages/skimage/data"

# file | sha256
photos=(
  "astronaut.png|88431cd9653ccd539741b555fb0a46b61558b301d4110412b5bc28b5e3ea6cb5"
  "camera.png|b0793d2adda0fa6ae899c03989482bff9a42d3d5690fc7e3648f2795d730c23a"
)

tool=fetch-test-photos
source "$(dirname "$0")/lib/pinned.sh"

rows=()
for row in "${photos[@]}"; do rows+=("$inside/${row%%|*}|${row%%|*}|${row#*|}"); done
have_rows "$out" "${rows[@]}" && exit 0
deb_rows "$cache" "$package" "$version" "${rows[@]}"
copy_rows "$cache" "$out" "${rows[@]}"
