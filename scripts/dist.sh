#!/usr/bin/env bash
# Packs what a VJ installs, into dist/:
#   Blazonet-<version>-windows-x64.zip   the DLL, an install note and every licence
#   Blazonet-<version>-linux-x64.tar.gz  Blazonet.so and blazonet-render, the same
#   SHA256SUMS
# <version> is the project's VERSION in CMakeLists.txt. The Linux files come from BUILD
# (tested by `make test` before `make dist` calls this); the DLL is built in WIN_BUILD,
# checked, and the copy taken back out of the zip must pass the Windows host test
# under Wine.
# Usage: scripts/dist.sh [BUILD_DIR] [WIN_BUILD_DIR]   (defaults: build, build-win)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
win_build=${2:-build-win}
jobs=${JOBS:-2}
out=dist

fail() {
  echo "dist: $*" >&2
  exit 1
}

scripts/setup.sh base render windows dist

# The Linux plug-in and tool.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs" --target Blazonet blazonet-render
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "no project version in $build/CMakeCache.txt"

# The Windows DLL and the host test program that checks it.
cmake -S . -B "$win_build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DBLAZONET_WINDOWS_TESTS=ON >/dev/null
cmake --build "$win_build" -j"$jobs"
tests/windows/check-dll.sh "$win_build/Blazonet.dll"

# The archives carry no build machine's clock or owner: files dated by the last commit.
stamp=$(git log -1 --format=%ct 2>/dev/null || echo 0)
export SOURCE_DATE_EPOCH=$stamp TZ=UTC

stage=$(mktemp -d "${TMPDIR:-/tmp}/blazonet-dist.XXXXXX")
trap 'rm -rf "$stage"' EXIT

# licences DIR: the project's licence and the third-party ones, as shipped.
licences() {
  cp LICENSE "$1/LICENSE.txt"
  mkdir -p "$1/licences"
  cp fonts/LICENSE-*.txt "$1/licences/"
  cp effect/person/models/LICENSE-mediapipe.txt "$1/licences/LICENSE-mediapipe-models.txt"
}

win_name=Blazonet-$version-windows-x64
linux_name=Blazonet-$version-linux-x64
mkdir -p "$stage/$win_name" "$stage/$linux_name"

cp "$win_build/Blazonet.dll" "$stage/$win_name/"
sed "s/@VERSION@/$version/g" scripts/dist/INSTALL-windows.txt >"$stage/$win_name/INSTALL.txt"
licences "$stage/$win_name"

cp "$build/Blazonet.so" "$build/blazonet-render" "$stage/$linux_name/"
# The build keeps debug information; a user's copy does not need it.
strip --strip-debug "$stage/$linux_name/Blazonet.so" "$stage/$linux_name/blazonet-render"
sed "s/@VERSION@/$version/g" scripts/dist/INSTALL-linux.txt >"$stage/$linux_name/INSTALL.txt"
licences "$stage/$linux_name"
# The renderer carries the beat net's weights and links kissfft.
cp host/render/beat/models/LICENSE-beatnet.txt "$stage/$linux_name/licences/LICENSE-beatnet-weights.txt"
cp host/render/beat/models/README.md "$stage/$linux_name/licences/README-beatnet-weights.md"
cp /usr/share/doc/libkissfft-float131/copyright "$stage/$linux_name/licences/LICENSE-kissfft.txt"

find "$stage" -exec touch -h -d "@$stamp" {} +
mkdir -p "$out"
rm -f "$out/$win_name.zip" "$out/$linux_name.tar.gz" "$out/SHA256SUMS"
(cd "$stage" && find "$win_name" | LC_ALL=C sort | zip -X -q -@ "$OLDPWD/$out/$win_name.zip")
tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" \
  -cf - "$linux_name" | gzip -n -9 >"$out/$linux_name.tar.gz"
(cd "$out" && sha256sum "$win_name.zip" "$linux_name.tar.gz" >SHA256SUMS)

# What a user downloads: the sums hold, and the DLL out of the zip passes the host test.
(cd "$out" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the archives"
check=$stage/check
mkdir -p "$check"
unzip -q "$out/$win_name.zip" -d "$check"
cmp -s "$check/$win_name/Blazonet.dll" "$win_build/Blazonet.dll" || fail "the zip's DLL is not the one built"
cp "$win_build/blazonet-windows-test.exe" "$check/$win_name/"
cp -r "$win_build/test-photos" "$check/$win_name/"
tests/windows/run-under-wine.sh "$check/$win_name"
tar -C "$check" -xzf "$out/$linux_name.tar.gz"
"$check/$linux_name/blazonet-render" --list >/dev/null || fail "the tarball's blazonet-render does not run"

echo "dist: $(pwd)/$out"
cat "$out/SHA256SUMS"
