#!/usr/bin/env bash
# Fetches the font files that the atlases are generated from into a cache outside the
# source tree, from pinned npm package versions, and checks every file's sha256.
# Usage: scripts/fetch-fonts.sh [cache-dir]   (default: ~/.cache/blazonet-fonts)
# Prints nothing on success but the cache directory.
set -euo pipefail

cache="${1:-${BLAZONET_FONT_CACHE:-$HOME/.cache/blazonet-fonts}}"

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# identifier|display name|npm package|version|file inside the package|sha256|symbols
mapfile -t fonts < <(grep -v '^#' "$repo/fonts/fonts.txt")
((${#fonts[@]} > 0)) || { echo "fetch-fonts: no fonts in $repo/fonts/fonts.txt" >&2; exit 1; }

command -v npm >/dev/null || { echo "fetch-fonts: npm is missing (run scripts/setup.sh fonts)" >&2; exit 1; }
mkdir -p "$cache"

sha_ok() { [[ -f "$1" ]] && [[ "$(sha256sum "$1" | cut -d' ' -f1)" == "$2" ]]; }

# Unpacks one package version into $cache/<package-dir>-<version>/ unless already there.
unpack() {
  local package="$1" version="$2"
  local dir="$cache/$(basename "$package")-$version"
  if [[ ! -d "$dir/package" ]]; then
    local tmp
    tmp="$(mktemp -d "$cache/.fetch.XXXXXX")"
    (cd "$tmp" && npm pack --silent "$package@$version" >/dev/null)
    mkdir -p "$tmp/x"
    tar -xzf "$tmp"/*.tgz -C "$tmp/x"
    rm -rf "$dir"
    mv "$tmp/x" "$dir"
    rm -rf "$tmp"
  fi
  echo "$dir/package"
}

for row in "${fonts[@]}"; do
  IFS='|' read -r id _ package version file sha _ <<<"$row"
  target="$cache/$id.ttf"
  if ! sha_ok "$target" "$sha" || [[ ! -f "$cache/$id.LICENSE.txt" ]]; then
    root="$(unpack "$package" "$version")"
    [[ -f "$root/$file" ]] || { echo "fetch-fonts: $package@$version has no $file" >&2; exit 1; }
    cp "$root/$file" "$target"
    cp "$root/LICENSE_FONT" "$cache/$id.LICENSE.txt"
    if ! sha_ok "$target" "$sha" || [[ ! -f "$cache/$id.LICENSE.txt" ]]; then
      rm -f "$target"
      echo "fetch-fonts: sha256 mismatch for $package@$version $file" >&2
      exit 1
    fi
  fi
  # Source record that the generator copies into the font's description.
  printf '%s\n' "$package" "$version" "$file" "$sha" >"$cache/$id.source"
done
echo "$cache"
