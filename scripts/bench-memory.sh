#!/usr/bin/env bash
# Peak memory (maximum resident set, /usr/bin/time) of tavo on every path,
# with its default data file and with the complete one: a 4 KiB file and a
# large one (SIZE_MIB, 16 by default: every buffer is full long before),
# into /dev/null, into a new file and in place (the guard's look first), and
# --detect and --auto of the large file. The same command varies by 50 to 200
# KiB from run to run, with where the kernel places the program and the C
# library (their pages are mapped in around those a run touches), so each
# figure is the median of RUNS runs, beside the least and the most.
#   scripts/bench-memory.sh [build-dir]     (RUNS=21 SIZE_MIB=16 BENCH_DIR=...)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${RUNS:-21}
size_mib=${SIZE_MIB:-16}
dir=${BENCH_DIR:-/tmp/tavo-memory}
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (the time package)" >&2; exit 1; }
[ -x "$build/bin/tavo" ] || { echo "build tavo first: $build/bin/tavo" >&2; exit 1; }
rm -rf "$dir"
mkdir -p "$dir/default" "$dir/complete"
cp "$build/bin/tavo" "$dir/default/tavo"
"$dir/default/tavo" >/dev/null  # writes the default data file beside the copy
cp "$build/bin/tavo" "$dir/complete/tavo"
cp "$root/data/unicode.ini" "$dir/complete/tavo.ini"
while [ "$(stat -c %s "$dir/large.1251" 2>/dev/null || echo 0)" -lt $((size_mib << 20)) ]; do
  cat "$root/samples/chekhov-1251.txt" >>"$dir/large.1251"
done
head -c 4096 "$dir/large.1251" >"$dir/small.1251"
"$dir/complete/tavo" -w -utf8 "$dir/large.1251" "$dir/large.utf8" >/dev/null

# Every run works on a fresh copy of its source, made untimed before it.
# peak KINDS LABEL SOURCE ARGS...: the figures of tavo ARGS with each data
# file of KINDS, where "@" is the copy.
peak() {
  local kinds=$1 label=$2 source=$3 kind
  shift 3
  for kind in $kinds; do
    local kib=() args=() a
    for a in "$@"; do [ "$a" = @ ] && args+=("$dir/work") || args+=("$a"); done
    for _ in $(seq "$runs"); do
      rm -f "$dir/out"
      cp "$source" "$dir/work"
      /usr/bin/time -o "$dir/mem" -f %M "$dir/$kind/tavo" "${args[@]}" >/dev/null 2>&1 || true
      kib+=("$(tail -n 1 "$dir/mem")")
    done
    printf '%s\n' "${kib[@]}" | sort -n | awk -v label="$label" -v kind="$kind" \
      '{a[NR] = $1} END {printf "%-44s %-9s %8.2f %8.2f %8.2f\n", label, kind, a[int((NR + 1) / 2)] / 1024, a[1] / 1024, a[NR] / 1024}'
  done
}

printf '%-44s %-9s %8s %8s %8s\n' "run ($runs runs each, MiB)" "data file" "median" "least" "most"
peak "default complete" "4 KiB 1251 to 866 into /dev/null" "$dir/small.1251" -w -d @ /dev/null
peak "default complete" "4 KiB 1251 to 866 into a new file" "$dir/small.1251" -w -d @ "$dir/out"
peak "default complete" "4 KiB 1251 to 866 in place" "$dir/small.1251" -w -d @
peak "default complete" "$size_mib MiB 1251 to 866 into a new file" "$dir/large.1251" -w -d @ "$dir/out"
peak "default complete" "$size_mib MiB 1251 to 866 in place" "$dir/large.1251" -w -d @
peak "default complete" "$size_mib MiB 1251 to 866 in place, --force" "$dir/large.1251" --force -w -d @
peak "default complete" "$size_mib MiB 1251 to the transliteration in place" "$dir/large.1251" -w -t @
peak "default complete" "--detect of the $size_mib MiB file" "$dir/large.1251" --detect @
peak "default complete" "--auto of the $size_mib MiB file (to 866)" "$dir/large.1251" --auto /866 @
if [ -s "$dir/large.utf8" ]; then
  peak complete "$size_mib MiB UTF-8 to 1251 in place" "$dir/large.utf8" -utf8 -w @
fi
rm -rf "$dir"
