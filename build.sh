#!/usr/bin/env bash
# The quick start: installs what the target needs and is missing (a log in
# the build folder), builds, then runs the demo (./build.sh demo) or every
# test (./build.sh test). BUILD names the build folder (default build/).
#
# ./build.sh package makes the Debian packages tavo and twinkle (from the
# Debian source package, or with cpack where dpkg-buildpackage is missing),
# built with Debian's hardening flags and checked by lintian, and the Windows
# zip, in build-pkg/ (PACKAGE_BUILD names it; scripts/package.sh).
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

run_tests() {
  ctest --test-dir "$1" --output-on-failure -j"$(nproc)" "${@:2}"
}

# The sanitized suite. The Windows cross-build, its run under Wine and the
# package test build programs of their own, which the sanitizers do not
# reach: left out here.
sanitized_tests() {
  local asan=build-asan
  cmake -S . -B "$asan" -G Ninja \
    -DWARNINGS_AS_ERRORS=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
    >/dev/null
  cmake --build "$asan"
  ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1 \
    LSAN_OPTIONS=suppressions="$root/scripts/lsan.supp":print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_tests "$asan" -E '^(tavo_win32_|package_deb$)'
}

# demo and build need no test library; test builds the tests too.
case "$target" in
  demo|build|test)
    # The test target also turns warnings into errors, as CI wants; a user's
    # build only shows them.
    testing=OFF
    [ "$target" = test ] && testing=ON
    cmake -S . -B "$build" -G Ninja -DBUILD_TESTING=$testing -DWARNINGS_AS_ERRORS=$testing >/dev/null
    cmake --build "$build" ;;
esac
case "$target" in
  demo) scripts/demo.sh "$build" ;;
  test)
    run_tests "$build"
    sanitized_tests
    scripts/fuzz.sh "${FUZZ_SECONDS:-60}" ;;
  asan) sanitized_tests ;;
  fuzz) scripts/fuzz.sh "${FUZZ_SECONDS:-60}" ;;
  build) ;;
  package) scripts/package.sh "$package_build" ;;
esac
