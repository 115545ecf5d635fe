#!/usr/bin/env bash
# The closest a Linux machine gets to compiling the macOS build: every plug-in source is
# compiled (syntax only, warnings as errors) as for __APPLE__ against a stand-in
# <OpenGL/gl3.h> made from Mesa's glcorearb.h with its function-pointer types removed,
# which is what Apple's header lacks. It cannot stand in for Apple's availability
# attributes or its linker: docs/reliability.md lists what a Mac must check first.
# Usage: scripts/check-apple-gl.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh base >/dev/null
arb=/usr/include/GL/glcorearb.h
[[ -f $arb ]] || { echo "check-apple-gl: $arb is missing (mesa-common-dev)" >&2; exit 2; }

stand_in=$(mktemp -d "${TMPDIR:-/tmp}/blazonet-apple.XXXXXX")
trap 'rm -rf "$stand_in"' EXIT
mkdir -p "$stand_in/OpenGL"
{
  echo '#define GL_GLEXT_PROTOTYPES 1'
  grep -v 'typedef .*PFNGL.*PROC' "$arb"
} >"$stand_in/OpenGL/gl3.h"
if grep -q PFNGL "$stand_in/OpenGL/gl3.h"; then
  echo "check-apple-gl: the stand-in header still declares pointer types" >&2
  exit 1
fi

# The font catalogue's rows, written from fonts/fonts.txt as fonts/CMakeLists.txt writes them.
awk -F'|' '/^[^#]/ { printf "BLAZONET_FONT(%s, \"%s\")\n", $1, $2 }' fonts/fonts.txt \
  >"$stand_in/FontList.inc"

failed=0
count=0
for src in ffgl/*.cpp fx/*.cpp fx/gl/*.cpp fx/text/*.cpp fx/nn/*.cpp effect/*.cpp effect/person/*.cpp; do
  count=$((count + 1))
  if ! g++ -std=c++17 -fsyntax-only -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Werror \
      -D__APPLE__ -isystem "$stand_in" -isystem /usr/include/stb -I. "$src"; then
    echo "check-apple-gl: $src does not compile for macOS" >&2
    failed=$((failed + 1))
  fi
done
echo "check-apple-gl: $((count - failed)) of $count sources compile for macOS against the stand-in header"
[[ $failed -eq 0 ]]
