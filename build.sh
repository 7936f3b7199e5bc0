#!/usr/bin/env bash
# The quick start: installs what is missing, builds, then runs the demo
# (./build.sh demo), every test (./build.sh test) or makes the Debian package
# in the build folder (./build.sh package). BUILD names the folder.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-build}
cd "$root"
scripts/setup.sh
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build"
case "${1:-demo}" in
  demo) scripts/demo.sh "$build" ;;
  test) ctest --test-dir "$build" --output-on-failure -j"$(nproc)" ;;
  build) ;;
  package) (cd "$build" && cpack) ;;
  *) echo "usage: $0 [demo|test|build|package]" >&2; exit 2 ;;
esac
