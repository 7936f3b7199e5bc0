#!/usr/bin/env bash
# The quick start: installs what is missing, builds, then runs the demo
# (./build.sh demo), every test (./build.sh test) or makes the Debian package
# in the build folder (./build.sh package). BUILD names the folder.
#
# ./build.sh test runs, in order: the whole suite on the normal build; the
# same suite built with the address and undefined-behaviour sanitizers in
# build-asan/ (any report fails it); a bounded run of every fuzz target
# (FUZZ_SECONDS each, default 60, all at once) in build-fuzz/.
# ./build.sh asan and ./build.sh fuzz run one of the latter two alone.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-build}
cd "$root"
scripts/setup.sh

run_tests() {
  ctest --test-dir "$1" --output-on-failure -j"$(nproc)" "${@:2}"
}

# The sanitized suite. The Windows cross-build and its run under Wine build
# a program of their own, which the sanitizers do not reach: left out here.
sanitized_tests() {
  local asan=build-asan
  cmake -S . -B "$asan" -G Ninja \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
    >/dev/null
  cmake --build "$asan"
  ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1 \
    LSAN_OPTIONS=suppressions="$root/scripts/lsan.supp":print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_tests "$asan" -E '^tavo_win32_'
}

case "${1:-demo}" in
  demo|test|build|package)
    cmake -S . -B "$build" -G Ninja >/dev/null
    cmake --build "$build" ;;
esac
case "${1:-demo}" in
  demo) scripts/demo.sh "$build" ;;
  test)
    run_tests "$build"
    sanitized_tests
    scripts/fuzz.sh "${FUZZ_SECONDS:-60}" ;;
  asan) sanitized_tests ;;
  fuzz) scripts/fuzz.sh "${FUZZ_SECONDS:-60}" ;;
  build) ;;
  package) (cd "$build" && cpack) ;;
  *) echo "usage: $0 [demo|test|build|asan|fuzz|package]" >&2; exit 2 ;;
esac
