#!/usr/bin/env bash
# Times a run on a 4 KiB file, where start-up is nearly all of the cost:
# tavo (as built, with its default data file and with the complete one,
# into /dev/null and in place on a file in INPLACE_DIR, a tmpfs by default,
# where syncing costs nothing; and a copy linked with the shared C++ runtime
# when SHARED_TAVO names one), iconv, enconv and /bin/true. Every round runs each
# command a batch of times with hyperfine, in turn, so that drift of the
# machine hits all alike; the figures are the median of the rounds'
# medians, and the median of each round's multiple of /bin/true.
#   scripts/bench-startup.sh [build-dir]     (ROUNDS=30 RUNS=100 BENCH_DIR=... INPLACE_DIR=/dev/shm)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${ROUNDS:-30}
runs=${RUNS:-100}
dir=${BENCH_DIR:-/tmp/tavo-startup}
command -v hyperfine >/dev/null || { echo "hyperfine is missing (scripts/setup.sh)" >&2; exit 1; }
[ -x "$build/bin/tavo" ] || { echo "build tavo first: $build/bin/tavo" >&2; exit 1; }
rm -rf "$dir"
mkdir -p "$dir"
cp "$build/bin/tavo" "$dir/tavo"
while [ "$(stat -c %s "$dir/chunk" 2>/dev/null || echo 0)" -lt 4096 ]; do cat "$root/samples/chekhov-1251.txt" >>"$dir/chunk"; done
head -c 4096 "$dir/chunk" >"$dir/small.1251"
rm "$dir/chunk"
"$dir/tavo" >/dev/null  # writes the default data file beside the copy
mkdir -p "$dir/complete"
cp "$build/bin/tavo" "$dir/complete/tavo"
cp "$root/data/unicode.ini" "$dir/complete/tavo.ini"
"$dir/complete/tavo" -w -utf8 "$dir/small.1251" "$dir/small.utf8" >/dev/null
head -c 4096 "$dir/small.utf8" | iconv -c -f UTF-8 -t UTF-8 >"$dir/small.8" 2>/dev/null || true
# In place, on a copy of the 1251 file made afresh before each run (untimed):
# tavo looks first whether the file reads as 1251, and refuses one in 866.
inplace=$(mktemp -d "${INPLACE_DIR:-/dev/shm}/tavo-startup.XXXXXX")
trap 'rm -rf "$inplace"' EXIT

# Every command without a shell, its output to /dev/null; enconv reads only
# its standard input in place of a file, so it gets a shell, and so does
# /bin/true beside it, to show what the shell costs.
names=() cmds=() shells=() prepares=()
add() { names+=("$1"); shells+=("$2"); cmds+=("$3"); prepares+=("${4:-}"); }
add "tavo 1251>866"            none "$dir/tavo -w -d $dir/small.1251 /dev/null"
add "tavo 1251>866 in place"   none "$dir/tavo -w -d $inplace/small.txt" "cp $dir/small.1251 $inplace/small.txt"
add "tavo 1251>866, complete"  none "$dir/complete/tavo -w -d $dir/small.1251 /dev/null"
add "tavo 1251>866 in place, complete" none "$dir/complete/tavo -w -d $inplace/small.txt" "cp $dir/small.1251 $inplace/small.txt"
add "tavo UTF-8>1251, complete" none "$dir/complete/tavo -utf8 -w $dir/small.8 /dev/null"
if [ -n "${SHARED_TAVO:-}" ]; then
  cp "$SHARED_TAVO" "$dir/tavo-shared"
  cp "$dir/tavo.ini" "$dir/tavo-shared.ini"
  add "tavo, shared C++ runtime" none "$dir/tavo-shared -w -d $dir/small.1251 /dev/null"
fi
add "iconv 1251>866"           none "iconv -f CP1251 -t CP866 $dir/small.1251"
add "/bin/true"                none "/bin/true"
if command -v enconv >/dev/null; then
  add "enconv 1251>866 (sh -c)" sh "enconv -L russian -x CP866 <$dir/small.1251"
  add "/bin/true (sh -c)"       sh "/bin/true"
fi

declare -A medians
for round in $(seq "$rounds"); do
  for i in "${!cmds[@]}"; do
    shell=(-N)
    [ "${shells[$i]}" = sh ] && shell=(--shell=sh)
    prepare=()
    [ -n "${prepares[$i]}" ] && prepare=(--prepare "${prepares[$i]}")
    hyperfine "${shell[@]}" "${prepare[@]}" --style none --warmup 10 --runs "$runs" --output null \
      --export-json "$dir/round.json" "${cmds[$i]}" >/dev/null 2>&1
    medians[$i]+="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"] * 1e3)' "$dir/round.json") "
  done
  echo "round $round of $rounds done" >&2
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# The multiple of /bin/true is taken within each round, where both met the
# same load, and its median over the rounds is shown.
truth=
for i in "${!cmds[@]}"; do [ "${names[$i]}" = "/bin/true" ] && truth=$i; done
read -r -a true_ms <<<"${medians[$truth]}"
printf '%-30s %10s %10s\n' "command (4 KiB, $rounds x $runs runs)" "median ms" "x true"
for i in "${!cmds[@]}"; do
  read -r -a ms <<<"${medians[$i]}"
  ratios=""
  for r in "${!ms[@]}"; do ratios+="$(awk -v a="${ms[$r]}" -v b="${true_ms[$r]}" 'BEGIN { print a / b }') "; done
  printf '%-30s %10.3f %10.2f\n' "${names[$i]}" "$(echo "${medians[$i]}" | median)" "$(echo "$ratios" | median)"
done
rm -f "$dir/round.json"
