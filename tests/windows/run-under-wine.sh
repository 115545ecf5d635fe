#!/usr/bin/env bash
# Runs the Windows host test program under Wine on a virtual X server, in a
# Wine prefix made for this run and removed afterwards.
# Usage: tests/windows/run-under-wine.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: run-under-wine.sh BUILD_DIR}
exe=$build/blazonet-windows-test.exe
for f in "$exe" "$build/Blazonet.dll"; do
  [[ -f $f ]] || { echo "run-under-wine: $f is missing (build it with make test-windows)" >&2; exit 2; }
done

prefix=$(mktemp -d "${TMPDIR:-/tmp}/blazonet-wine.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer prompts while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="

# Inside the X server: make the prefix, run the test, then stop every Wine
# process before the X server goes away.
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  log=$WINEPREFIX/wineboot.log
  if ! wineboot -i >"$log" 2>&1; then
    echo "run-under-wine: wineboot could not make the Wine prefix:" >&2
    cat "$log" >&2
    exit 1
  fi
  wine "$1" && status=0 || status=$?
  wineserver -k || true
  wineserver -w || true
  exit $status
' run-under-wine "$exe"
