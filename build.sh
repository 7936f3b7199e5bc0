#!/usr/bin/env bash
# The quick start: installs what the target needs and is missing (a log in
# the build folder), builds, then runs the demo (./build.sh demo) or every
# test (./build.sh test). BUILD names the build folder (default build/).
#
# ./build.sh package makes the Debian packages tavo and vga-twinkle (from
# the Debian source package), built with Debian's hardening flags and
# checked by lintian, and the Windows zip, in build-pkg/ (PACKAGE_BUILD
# names it; scripts/package.sh).
#
# ./build.sh test runs, in order: the whole suite on the normal build; the
# same suite built with the address and undefined-behaviour sanitizers in
# build-asan/ (any report fails it); a bounded run of every fuzz target
# (FUZZ_SECONDS each, default 60, all at once) in build-fuzz/.
# ./build.sh asan and ./build.sh fuzz run one of the latter two alone.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-build}
package_build=${PACKAGE_BUILD:-build-pkg}
target=${1:-demo}
cd "$root"
case "$target" in
  demo|test|build|asan|fuzz) scripts/setup.sh "$target" "$build" ;;
  package) scripts/setup.sh "$target" "$package_build" ;;
  *) echo "usage: $0 [demo|test|build|asan|fuzz|package]" >&2; exit 2 ;;
esac

# Every configuration is a preset of CMakePresets.json: programs (no test
# library needed, warnings only shown), default (the tests, warnings as
# errors, as CI wants), asan; configured into the folder given.
configure() {
  cmake --preset "$1" -B "$2" >/dev/null
  cmake --build "$2"
}

# The sanitized suite. Its test preset holds the sanitizers' options and
# leaves out the tests labelled builds_apart, which build programs of their
# own (twinkle asking SDL alone, the Windows cross-build and its run under
# Wine, the packages), which the sanitizers do not reach.
sanitized_tests() {
  configure asan build-asan
  ctest --preset asan -j"$(nproc)"
}

case "$target" in
  demo)
    configure programs "$build"
    scripts/demo.sh "$build" ;;
  build) configure programs "$build" ;;
  test)
    configure default "$build"
    ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
    sanitized_tests
    scripts/fuzz.sh "${FUZZ_SECONDS:-60}" ;;
  asan) sanitized_tests ;;
  fuzz) scripts/fuzz.sh "${FUZZ_SECONDS:-60}" ;;
  package) scripts/package.sh "$package_build" ;;
esac
