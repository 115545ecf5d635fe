#!/usr/bin/env bash
# Fetches the font files that the atlases are generated from into a cache outside the
# source tree, from pinned npm package versions, and checks every file's sha256.
# Usage: scripts/fetch-fonts.sh [cache-dir]   (default: ~/.cache/blazonet-fonts)
# Prints nothing on success but the cache directory.
set -euo pipefail

cache="${1:-${BLAZONET_FONT_CACHE:-$HOME/.cache/blazonet-fonts}}"

# identifier | npm package | version | file inside the package | sha256
fonts=(
  "ArchivoBlack|@expo-google-fonts/archivo-black|0.4.1|400Regular/ArchivoBlack_400Regular.ttf|eebc45532e97d1c28998f1a44029562452df7fecc20401ad2eb06f53126a2602"
  "InterBlack|@expo-google-fonts/inter|0.4.2|900Black/Inter_900Black.ttf|1361749967ed6df22a31a2f320153a931b4154d7e3755d05fb98ed76bd35cb8c"
  "Anton|@expo-google-fonts/anton|0.4.2|400Regular/Anton_400Regular.ttf|97aae409210d255fb3b92f18c8af2ed14941e10a1ee134a35bb91f52086de1d0"
  "LeagueGothic|@expo-google-fonts/league-gothic|0.4.2|400Regular/LeagueGothic_400Regular.ttf|d28a425c063a599d56fb6605770d6e17bf0e8829a804dde9347ecb9756a03b2c"
  "KanitBlackItalic|@expo-google-fonts/kanit|0.4.1|900Black_Italic/Kanit_900Black_Italic.ttf|e8790fbe8e93d23c131c554380dfad5288a5666f9ad1b3f69ea67318ef40d3e3"
  "BarlowBlackItalic|@expo-google-fonts/barlow|0.4.1|900Black_Italic/Barlow_900Black_Italic.ttf|cbca36a4ec89242c454070f2e068580d34c90a35436da535d43eeb133a10f542"
  "MontserratBlackItalic|@expo-google-fonts/montserrat|0.4.2|900Black_Italic/Montserrat_900Black_Italic.ttf|0630ee6bc069c14d288cdec9e35227e140dd9272dd43db3e54a0e78ea3db3052"
  "InterBold|@expo-google-fonts/inter|0.4.2|700Bold/Inter_700Bold.ttf|fbe825cbfc749317f57a1433d3905aa9d3f388732fd29b8e8a36f34845e3bc3e"
)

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
  IFS='|' read -r id package version file sha <<<"$row"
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
