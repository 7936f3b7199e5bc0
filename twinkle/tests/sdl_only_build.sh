#!/usr/bin/env bash
# Builds twinkle with the window asking SDL alone for the pointer
# (-DTWINKLE_X11=OFF, as where there is no Xlib) into a fresh folder,
# warnings as errors, and checks that the program links no Xlib of its own
# and answers --version.
# Usage: sdl_only_build.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
rm -rf "$build"
cmake -S "$src" -B "$build" "${generator[@]}" -DBUILD_TESTING=OFF -DWARNINGS_AS_ERRORS=ON -DTWINKLE_X11=OFF \
  >/dev/null
cmake --build "$build" --target twinkle --parallel 4

program=$build/bin/twinkle
if readelf -d "$program" | grep -q 'NEEDED.*libX11'; then
  echo "FAIL: $program links Xlib itself"
  exit 1
fi
version=$("$program" --version)
case "$version" in
  "twinkle "[0-9]*) echo "ok   $version, built without Xlib of its own" ;;
  *) echo "FAIL: --version printed '$version'"; exit 1 ;;
esac
