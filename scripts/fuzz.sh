#!/usr/bin/env bash
# Bounded fuzzing: builds the libFuzzer targets in build-fuzz/ (the fuzz
# preset: clang, address and undefined-behaviour sanitizers on, the whole
# core instrumented), then runs every target for SECONDS (default 60) at once,
# each on a scratch copy of its seed corpus in tavo/fuzz/corpus/<target>/.
# Fails when a target finds a crash, a leak, a hang or a broken check; the
# input that did it is kept in build-fuzz/artifacts/.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build="$root/${FUZZ_BUILD:-build-fuzz}"
targets=(fuzz_ini_reader fuzz_run fuzz_engine)
cd "$root"

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target "${targets[@]}"

rm -rf "$build/corpus" "$build/artifacts" "$build/logs"
mkdir -p "$build/artifacts" "$build/logs"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  # The sanitizers report into the logs folder: a target that captures
  # standard error (fuzz_run) would otherwise swallow the report.
  ASAN_OPTIONS=detect_leaks=1:log_path="$build/logs/$t.sanitizer" \
  UBSAN_OPTIONS=print_stacktrace=1:log_path="$build/logs/$t.sanitizer" "$build/bin/$t" "$build/corpus/$t" "tavo/fuzz/corpus/$t" \
    -dict=tavo/fuzz/tavo.dict -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
    >"$build/logs/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then result=ok; else result=FAILED; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log")
  secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$build/logs/$t.log")
  units=$(find "$build/corpus/$t" "tavo/fuzz/corpus/$t" -type f | wc -l)
  echo "fuzz $t: $result, ${runs:-?} runs in ${secs:-?} s, corpus $units inputs"
  if [ "$result" = FAILED ]; then
    tail -n 60 "$build/logs/$t.log"
    cat "$build/logs/$t.sanitizer".* 2>/dev/null | head -n 60 || true
  fi
done
exit "$failed"
