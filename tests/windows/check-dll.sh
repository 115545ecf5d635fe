#!/usr/bin/env bash
# Checks a built plug-in DLL the way a host's loader sees it: exactly the two
# FFGL exports under their plain names, and imports from Windows' own DLLs
# only (the C++ runtime, libgcc and winpthread are linked in).
# Usage: tests/windows/check-dll.sh Blazonet.dll
set -euo pipefail
dll=${1:?usage: check-dll.sh DLL}
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
dump=$("$objdump" -p "$dll")

# The name table follows "[Ordinal/Name Pointer] Table": one "\t[ n] name" line per export.
exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ { inTable = 1; next }
               inTable && /^\t\[/ { print $NF; next }
               inTable { exit }' <<<"$dump" | sort | paste -sd' ')
imports=$(sed -n 's/^\tDLL Name: //p' <<<"$dump" | sort -f | paste -sd' ')

status=0
if [[ $exports != "SetLogCallback plugMain" ]]; then
  echo "check-dll: $dll exports '$exports', expected exactly plugMain and SetLogCallback" >&2
  status=1
fi
for name in $imports; do
  case ${name,,} in
    kernel32.dll | user32.dll | gdi32.dll | opengl32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll) ;;
    *)
      echo "check-dll: $dll imports $name, which is no Windows system DLL (link its runtime statically)" >&2
      status=1
      ;;
  esac
done
# From the OpenGL 1.1 library only these; every later entry point is looked up at run time.
gl11="glBindTexture glBlendFunc glDeleteTextures glDisable glDrawArrays glEnable glGenTextures
      glGetError glGetIntegerv glPixelStorei glTexImage2D glTexParameteri glViewport wglGetProcAddress"
glImports=$(sed -n '/^\tDLL Name: OPENGL32.dll/I,/^$/p' <<<"$dump" | awk 'NF == 3 && $1 ~ /^[0-9a-f]+$/ { print $3 }')
for name in $glImports; do
  if [[ " ${gl11//$'\n'/ } " != *" $name "* ]]; then
    echo "check-dll: $dll imports $name from OPENGL32.dll; call it through the GL entry-point table" >&2
    status=1
  fi
done
[[ $status -eq 0 ]] && echo "check-dll: $dll exports $exports; imports $imports"
exit $status
