#!/usr/bin/env bash
# Cross-builds tavo.exe with MinGW-w64 (the win64 preset) into a fresh
# folder, warnings as errors, and checks that the result is a Windows
# program that needs no DLL beyond those every Windows has. Skipped (77) without the cross compiler.
# Usage: win32_cross_build.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
triple=x86_64-w64-mingw32
if ! command -v "$triple-g++-posix" >/dev/null && ! command -v "$triple-g++" >/dev/null; then
  echo "no $triple-g++: skipped"
  exit 77
fi

rm -rf "$build"
(cd "$src" && cmake --preset win64 -B "$build" -DWARNINGS_AS_ERRORS=ON >/dev/null)
cmake --build "$build" --parallel

exe=$build/bin/tavo.exe
[ "$(head -c 2 "$exe")" = MZ ] || { echo "FAIL: $exe is no Windows program"; exit 1; }
dlls=$("$triple-objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for dll in $dlls; do
  case "$dll" in
    kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll) ;;
    *) echo "FAIL: $exe needs $dll beside it"; exit 1 ;;
  esac
done
echo "built $exe, needing only: $(echo $dlls)"
