#!/usr/bin/env bash
# Times tavo against its peers on 256 MiB of Russian text, each command in
# turn within every round so that drift of the machine hits all alike.
# Prints the median wall time, the throughput and the peak memory of each.
# The rows marked "complete" run a copy of tavo whose data file is
# data/unicode.ini; BASELINE=<another tavo> adds its sequence rows, to
# compare with an earlier build in the same run, and with BASELINE_INI=<its
# complete data file> its rows of the complete file too. Where the corpus
# of scripts/make-corpus.py is (CORPUS, default /tmp/tavo-corpus), its text
# of six languages, repeated to the same size, is recoded from UTF-8 too.
#   scripts/bench-recode.sh [build-dir]
#       (ROUNDS=5 SIZE_MIB=256 BENCH_DIR=... BASELINE=... BASELINE_INI=... CORPUS=...)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
tavo="$build/bin/tavo"
rounds=${ROUNDS:-5}
size_mib=${SIZE_MIB:-256}
dir=${BENCH_DIR:-/tmp/tavo-bench}
mkdir -p "$dir"
[ -x "$tavo" ] || { echo "build tavo first: $tavo" >&2; exit 1; }
cp "$tavo" "$dir/tavo"
t="$dir/tavo"
mkdir -p "$dir/complete"
cp "$tavo" "$dir/complete/tavo"
cp "$root/data/unicode.ini" "$dir/complete/tavo.ini"
u="$dir/complete/tavo"
b=
if [ -n "${BASELINE:-}" ]; then
  mkdir -p "$dir/baseline"
  cp "$BASELINE" "$dir/baseline/tavo"
  rm -f "$dir/baseline/tavo.ini"  # the baseline writes its own default file
  b="$dir/baseline/tavo"
fi
bu=
if [ -n "$b" ] && [ -n "${BASELINE_INI:-}" ]; then
  mkdir -p "$dir/baseline-complete"
  cp "$BASELINE" "$dir/baseline-complete/tavo"
  cp "$BASELINE_INI" "$dir/baseline-complete/tavo.ini"
  bu="$dir/baseline-complete/tavo"
fi

# The text: the bundled sample repeated to the size asked for, and its DOS
# 866 and transliterated forms made by tavo itself.
if [ ! -f "$dir/ru.1251" ] || [ "$(stat -c %s "$dir/ru.1251")" -ne $((size_mib << 20)) ]; then
  sample="$root/samples/chekhov-1251.txt"
  while [ "$(stat -c %s "$dir/chunk" 2>/dev/null || echo 0)" -lt 1048576 ]; do cat "$sample" >>"$dir/chunk"; done
  : >"$dir/ru.1251"
  for _ in $(seq "$size_mib"); do head -c 1048576 "$dir/chunk" >>"$dir/ru.1251"; done
  rm -f "$dir/chunk"
  "$t" -w -d "$dir/ru.1251" "$dir/ru.866" >/dev/null
  "$t" -w -t "$dir/ru.1251" "$dir/ru.lat" >/dev/null
fi
[ -f "$dir/ru.utf8" ] && [ "$dir/ru.utf8" -nt "$dir/ru.1251" ] || iconv -f CP1251 -t UTF-8 "$dir/ru.1251" >"$dir/ru.utf8"
corpus=${CORPUS:-/tmp/tavo-corpus}
mixed=
if ls "$corpus"/*.txt >/dev/null 2>&1; then
  mixed="$dir/mixed.utf8"
  if [ ! -f "$mixed" ] || [ "$(stat -c %s "$mixed")" -ne $((size_mib << 20)) ]; then
    cat "$corpus"/*.txt >"$dir/chunk"
    while [ "$(stat -c %s "$dir/chunk")" -lt $((size_mib << 20)) ]; do cat "$dir/chunk" "$dir/chunk" >"$dir/chunk2"; mv "$dir/chunk2" "$dir/chunk"; done
    head -c $((size_mib << 20)) "$dir/chunk" >"$mixed"
    rm -f "$dir/chunk"
  fi
fi
bytes=$(stat -c %s "$dir/ru.1251")
size_of() {
  case "$1" in
    *translit\>*) stat -c %s "$dir/ru.lat" ;;
    *866\>*) stat -c %s "$dir/ru.866" ;;
    *six\ languages*) stat -c %s "$mixed" ;;
    *UTF-8\>*) stat -c %s "$dir/ru.utf8" ;;
    *) echo "$bytes" ;;
  esac
}

names=() cmds=()
add() { names+=("$1"); cmds+=("$2"); }
have() { command -v "$1" >/dev/null 2>&1; }

add "tavo 1251>866 to /dev/null"      "$t -w -d $dir/ru.1251 /dev/null"
have enconv && add "enconv 1251>866 to /dev/null" "enconv -L russian -x CP866 <$dir/ru.1251 >/dev/null"
add "iconv 1251>866 to /dev/null"     "iconv -f CP1251 -t CP866 $dir/ru.1251 >/dev/null"
add "dd bs=1M read to /dev/null"      "dd if=$dir/ru.1251 of=/dev/null bs=1M status=none"
add "tavo 1251>866 to a file"         "$t -w -d $dir/ru.1251 $dir/out.tavo"
have enconv && add "enconv 1251>866 to a file" "enconv -L russian -x CP866 <$dir/ru.1251 >$dir/out.enconv"
add "iconv 1251>866 to a file"        "iconv -f CP1251 -t CP866 $dir/ru.1251 >$dir/out.iconv"
have uconv && add "uconv 1251>866 to a file" "uconv -f cp1251 -t cp866 $dir/ru.1251 >$dir/out.uconv"
have recode && add "recode 1251>866 to a file" "recode windows-1251..IBM866 <$dir/ru.1251 >$dir/out.recode"
add "dd bs=1M copy to a file"         "dd if=$dir/ru.1251 of=$dir/out.dd bs=1M status=none"
add "tavo translit>866 to /dev/null"  "$t -t -d $dir/ru.lat /dev/null"
add "tavo 866>translit to /dev/null"  "$t -d -t $dir/ru.866 /dev/null"
# UTF-8 is utf8 in the complete file of every version.
complete() {
  add "tavo $1, complete file" "$u $2"
  [ -n "$bu" ] && add "baseline $1, complete file" "$bu $2"
  return 0
}
complete "1251>866"        "-w -d $dir/ru.1251 /dev/null"
complete "1251>UTF-8"      "-w -utf8 $dir/ru.1251 /dev/null"
add "iconv 1251>UTF-8 to /dev/null"      "iconv -f CP1251 -t UTF-8 $dir/ru.1251 >/dev/null"
complete "UTF-8>1251"      "-utf8 -w $dir/ru.utf8 /dev/null"
add "iconv UTF-8>1251 to /dev/null"      "iconv -f UTF-8 -t CP1251 $dir/ru.utf8 >/dev/null"
if [ -n "$mixed" ]; then
  complete "UTF-8>1251 six languages" "-utf8 -w $mixed /dev/null"
  complete "UTF-8>866 six languages"  "-utf8 -d $mixed /dev/null"
  add "iconv UTF-8>1251 six languages" "iconv -c -f UTF-8 -t CP1251 $mixed >/dev/null"
fi
complete "translit>866"    "-t -d $dir/ru.lat /dev/null"
complete "866>translit"    "-d -t $dir/ru.866 /dev/null"
if [ -n "$b" ]; then
  add "baseline translit>866 to /dev/null" "$b -t -d $dir/ru.lat /dev/null"
  add "baseline 866>translit to /dev/null" "$b -d -t $dir/ru.866 /dev/null"
fi
add "tavo 1251>866 in place (synced)" "cp $dir/ru.1251 $dir/work.txt && $t -w -d $dir/work.txt"
add "cp of the file (in-place setup)" "cp $dir/ru.1251 $dir/work.txt"

declare -A times mems
for round in $(seq "$rounds"); do
  for i in "${!cmds[@]}"; do
    rm -f "$dir"/out.*
    sync
    # The wall time to the millisecond (time's own has hundredths only).
    start=$(date +%s%N)
    out=$( { /usr/bin/time -f '%M' bash -c "${cmds[$i]} >/dev/null" ; } 2>&1 | tail -n 1 )
    end=$(date +%s%N)
    times[$i]+="$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }') "
    mems[$i]+="$out "
  done
  echo "round $round of $rounds done" >&2
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
printf '%-52s %9s %10s %10s\n' "command ($((bytes >> 20)) MiB, $rounds rounds)" "median s" "MB/s" "peak KiB"
for i in "${!cmds[@]}"; do
  s=$(echo "${times[$i]}" | median)
  m=$(echo "${mems[$i]}" | median)
  mbs=$(awk -v b="$(size_of "${names[$i]}")" -v s="$s" 'BEGIN { if (s > 0) printf "%.0f", b / 1e6 / s; else print "inf" }')
  printf '%-52s %9s %10s %10s\n' "${names[$i]}" "$s" "$mbs" "$m"
done
rm -f "$dir"/out.* "$dir/work.txt"
