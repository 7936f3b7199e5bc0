#!/usr/bin/env bash
# Builds twinkle if needed and prints its CPU share over 10 s of animation
# and its glow period, measured on a private Xvfb server; with
# "--terminal COLSxROWS" after the build folder, its CPU share in a tmux pane.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ -x "$build/bin/twinkle" ] || { (cd "$root" && cmake --preset programs -B "$build" >/dev/null) && cmake --build "$build" --target twinkle; }
exec python3 "$root/scripts/twinkle_measure.py" "$build/bin/twinkle" "${@:2}"
