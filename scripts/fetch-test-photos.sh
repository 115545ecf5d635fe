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

sha_ok() { [[ -f "$1" ]] && [[ "$(sha256sum "$1" | cut -d' ' -f1)" == "$2" ]]; }

all_ok() {
  for row in "${photos[@]}"; do
    IFS='|' read -r file sha <<<"$row"
    sha_ok "$1/$file" "$sha" || return 1
  done
}

all_ok "$out" && exit 0
mkdir -p "$out" "$cache"

if ! all_ok "$cache"; then
  tmp="$(mktemp -d "$cache/.fetch.XXXXXX")"
  trap 'rm -rf "$tmp"' EXIT
  chmod 755 "$tmp"  # apt downloads as its own user where it can
  # The pinned version first; a later Debian revision is fine when the pictures match.
  (cd "$tmp" && { apt-get download -qq "$package=$version" || apt-get download -qq "$package" ||
    { apt-get update -qq && apt-get download -qq "$package"; }; }) >/dev/null 2>&1 ||
    { echo "fetch-test-photos: cannot download $package from Debian" >&2; exit 1; }
  files=()
  for row in "${photos[@]}"; do files+=("./$inside/${row%%|*}"); done
  dpkg-deb --fsys-tarfile "$tmp"/*.deb | tar -x -C "$tmp" "${files[@]}"
  for row in "${photos[@]}"; do
    IFS='|' read -r file sha <<<"$row"
    sha_ok "$tmp/$inside/$file" "$sha" ||
      { echo "fetch-test-photos: sha256 mismatch for $file in $package" >&2; exit 1; }
    cp "$tmp/$inside/$file" "$cache/$file"
  done
fi
for row in "${photos[@]}"; do cp "$cache/${row%%|*}" "$out/"; done
