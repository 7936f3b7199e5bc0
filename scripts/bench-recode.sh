#!/usr/bin/env bash
# Times tavo against `cat` of the same file, against the program before
# (BASELINE=<another tavo>) and against its peers, on real text: the Russian
# part of the corpus of scripts/make-corpus.py (7 MB of distinct text,
# repeated up to SIZE_MIB), made into each codepage by tavo itself. Each
# command runs in turn within every round, so that drift of the machine
# (other builds on it) hits all alike. Prints the median wall time, the
# throughput, the peak memory, the time over that of `cat` of the same
# input, and how many times faster than the baseline's same row.
#
# The rows marked "complete" run a copy of tavo whose data file is
# data/unicode.ini (the only one with UTF-8); the others the program's own
# default file. The baseline's complete rows take BASELINE_INI, its own
# complete data file, where its format is older than this tree's. The last
# rows start the program on a 4 KB file 100 times.
#
# TAVO_KERNELS=avx512|avx2|ssse3|scalar times every tavo row with that set
# of kernels (the program's own choice when unset); KERNELS="avx2 ssse3
# scalar" times each tavo row once with each set named, in the same
# interleaved rounds, the set in brackets behind the row's name.
#   scripts/bench-recode.sh [build-dir]
#   (ROUNDS=5 SIZE_MIB=256 CORPUS=/tmp/tavo-corpus LANGS=ru BENCH_DIR=... BASELINE=... BASELINE_INI=...
#    ROWS=<regex>: only the rows whose name past its first word matches, beside the rows of cat;
#    TAVO_KERNELS=<set>, KERNELS="<set> <set>...")
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
tavo="$build/bin/tavo"
rounds=${ROUNDS:-5}
size_mib=${SIZE_MIB:-256}
corpus=${CORPUS:-/tmp/tavo-corpus}
langs=${LANGS:-ru}
dir=${BENCH_DIR:-/tmp/tavo-bench}
[ -x "$tavo" ] || { echo "build tavo first: $tavo" >&2; exit 1; }
command -v iconv >/dev/null || { echo "iconv is needed to check the text" >&2; exit 1; }
mkdir -p "$dir/default" "$dir/complete"

# A copy of a program beside its data file: the default one it writes
# itself on its first run, or the complete one (this tree's, or the one given).
place() {  # place <program> <folder> default|complete [complete file]
  cp "$1" "$2/tavo"
  rm -f "$2/tavo.ini"
  if [ "$3" = complete ]; then cp "${4:-$root/data/unicode.ini}" "$2/tavo.ini"; fi
}
place "$tavo" "$dir/default" default
place "$tavo" "$dir/complete" complete
t="$dir/default/tavo" u="$dir/complete/tavo"
bt='' bu=''
if [ -n "${BASELINE:-}" ]; then
  mkdir -p "$dir/baseline" "$dir/baseline-complete"
  place "$BASELINE" "$dir/baseline" default
  place "$BASELINE" "$dir/baseline-complete" complete "${BASELINE_INI:-}"
  bt="$dir/baseline/tavo" bu="$dir/baseline-complete/tavo"
fi

# The text: the corpus's real text of the languages asked for, repeated to
# the size asked for, cut at a line; then each codepage made from it.
stamp="$dir/text.$langs.$size_mib"
if [ ! -f "$stamp" ]; then
  rm -f "$dir"/text.* "$dir"/ru.*
  files=()
  for l in $langs; do files+=("$corpus/$l.train.txt" "$corpus/$l.test.txt"); done
  for f in "${files[@]}"; do [ -f "$f" ] || { echo "no corpus file $f: run scripts/make-corpus.py" >&2; exit 1; }; done
  cat "${files[@]}" >"$dir/piece"
  piece=$(stat -c %s "$dir/piece")
  [ "$piece" -ge 1048576 ] || { echo "the corpus has only $piece bytes; a megabyte is needed" >&2; exit 1; }
  : >"$dir/ru.utf8"
  while [ "$(stat -c %s "$dir/ru.utf8")" -lt $((size_mib << 20)) ]; do cat "$dir/piece" >>"$dir/ru.utf8"; done
  head -c $((size_mib << 20)) "$dir/ru.utf8" | sed '$d' >"$dir/cut" && mv "$dir/cut" "$dir/ru.utf8"
  rm -f "$dir/piece"
  for cp in 1251:-w 866:-d koi8:-k iso:-i lat:-t koi8u:-koi8-u; do
    "$u" -utf8 "${cp#*:}" "$dir/ru.utf8" "$dir/ru.${cp%%:*}" >/dev/null
  done
  head -c 4096 "$dir/ru.1251" >"$dir/small.1251"
  touch "$stamp"
fi
echo "text: $(stat -c %s "$dir/ru.utf8") bytes of UTF-8, the corpus of $langs repeated" >&2
# A set the processor lacks is refused by tavo itself, before any round.
for k in ${TAVO_KERNELS:-} ${KERNELS:-}; do
  if ! said=$(TAVO_KERNELS=$k "$t" -w -d "$dir/small.1251" /dev/null 2>&1); then
    echo "$said" | tail -n 2 >&2
    exit 1
  fi
done
echo "kernels: ${KERNELS:-${TAVO_KERNELS:-chosen by the program}}" >&2

names=() inputs=() cmds=()
add() {
  if [ -n "${ROWS:-}" ] && [[ "$1" != cat* ]] && ! [[ "${1#* }" =~ $ROWS ]]; then return; fi
  names+=("$1"); inputs+=("$2"); cmds+=("$3")
}
have() { command -v "$1" >/dev/null 2>&1; }
# A row of tavo, and the same row of the baseline when there is one.
both() {  # both <name> <input> <args> default|complete
  local p="$t" b="$bt" k
  if [ "$4" = complete ]; then p="$u" b="$bu"; fi
  if [ -n "${KERNELS:-}" ]; then
    for k in $KERNELS; do add "tavo $1 [$k]" "$2" "env TAVO_KERNELS=$k $p $3"; done
  else
    add "tavo $1" "$2" "$p $3"
  fi
  if [ -n "$b" ]; then add "baseline $1" "$2" "$b $3"; fi
}

for f in utf8 1251 866 koi8 iso lat koi8u; do add "cat $f to /dev/null" "$f" "cat $dir/ru.$f"; done
both "1251>866 to /dev/null" 1251 "-w -d $dir/ru.1251 /dev/null" default
both "1251>866, complete file" 1251 "-w -d $dir/ru.1251 /dev/null" complete
both "UTF-8>1251, complete file" utf8 "-utf8 -w $dir/ru.utf8 /dev/null" complete
both "UTF-8>866, complete file" utf8 "-utf8 -d $dir/ru.utf8 /dev/null" complete
both "UTF-8>KOI8-R, complete file" utf8 "-utf8 -k $dir/ru.utf8 /dev/null" complete
both "UTF-8>8859-5, complete file" utf8 "-utf8 -i $dir/ru.utf8 /dev/null" complete
both "UTF-8>KOI8-U, complete file" utf8 "-utf8 -koi8-u $dir/ru.utf8 /dev/null" complete
both "UTF-8>translit, complete file" utf8 "-utf8 -t $dir/ru.utf8 /dev/null" complete
both "1251>UTF-8, complete file" 1251 "-w -utf8 $dir/ru.1251 /dev/null" complete
both "866>UTF-8, complete file" 866 "-d -utf8 $dir/ru.866 /dev/null" complete
both "KOI8-R>UTF-8, complete file" koi8 "-k -utf8 $dir/ru.koi8 /dev/null" complete
both "8859-5>UTF-8, complete file" iso "-i -utf8 $dir/ru.iso /dev/null" complete
both "translit>866 to /dev/null" lat "-t -d $dir/ru.lat /dev/null" default
both "866>translit to /dev/null" 866 "-d -t $dir/ru.866 /dev/null" default
both "translit>866, complete file" lat "-t -d $dir/ru.lat /dev/null" complete
both "866>translit, complete file" 866 "-d -t $dir/ru.866 /dev/null" complete
add "iconv 1251>866 to /dev/null" 1251 "iconv -c -f CP1251 -t CP866 $dir/ru.1251"
add "iconv 1251>UTF-8 to /dev/null" 1251 "iconv -c -f CP1251 -t UTF-8 $dir/ru.1251"
add "iconv UTF-8>1251 to /dev/null" utf8 "iconv -c -f UTF-8 -t CP1251 $dir/ru.utf8"
have uconv && add "uconv 1251>UTF-8 to /dev/null" 1251 "uconv -f cp1251 -t utf-8 $dir/ru.1251 >/dev/null"
have uconv && add "uconv UTF-8>1251 to /dev/null" utf8 "uconv -c -f utf-8 -t cp1251 $dir/ru.utf8 >/dev/null"
have recode && add "recode 1251>UTF-8 to /dev/null" 1251 "recode -f windows-1251..UTF-8 <$dir/ru.1251 >/dev/null"
have recode && add "recode UTF-8>1251 to /dev/null" utf8 "recode -f UTF-8..windows-1251 <$dir/ru.utf8 >/dev/null"
have enconv && add "enconv 1251>866 to /dev/null" 1251 "enconv -L russian -x CP866 <$dir/ru.1251 >/dev/null"
add "tavo 1251>866 to a file" 1251 "$t -w -d $dir/ru.1251 $dir/out.tavo"
add "iconv 1251>866 to a file" 1251 "iconv -c -f CP1251 -t CP866 $dir/ru.1251 >$dir/out.iconv"
have uconv && add "uconv 1251>866 to a file" 1251 "uconv -c -f cp1251 -t cp866 $dir/ru.1251 >$dir/out.uconv"
have recode && add "recode 1251>866 to a file" 1251 "recode -f windows-1251..IBM866 <$dir/ru.1251 >$dir/out.recode"
add "dd bs=1M copy to a file" 1251 "dd if=$dir/ru.1251 of=$dir/out.dd bs=1M status=none"
add "tavo 1251>866 in place (synced)" 1251 "cp $dir/ru.1251 $dir/work.txt && $t -w -d $dir/work.txt"
add "cp of the file (in-place setup)" 1251 "cp $dir/ru.1251 $dir/work.txt"
both "start on 4 KB, 100 times" small "-w -d $dir/small.1251 /dev/null" default
for i in "${!names[@]}"; do
  case "${names[$i]}" in *"100 times"*) cmds[i]="for _ in \$(seq 100); do ${cmds[$i]}; done" ;; esac
done

# The output of every tavo row must be what the baseline gives, where both run.
if [ -n "$bt" ]; then
  for i in "${!names[@]}"; do
    case "${names[$i]}" in "tavo "*"/dev/null"|"tavo "*"complete file") ;; *) continue ;; esac
    want="baseline ${names[$i]#tavo }"
    for j in "${!names[@]}"; do
      [ "${names[$j]}" = "$want" ] || continue
      a=${cmds[$i]/\/dev\/null/$dir/out.a} b=${cmds[$j]/\/dev\/null/$dir/out.b}
      if bash -c "$a" >/dev/null 2>&1 && bash -c "$b" >/dev/null 2>&1 && ! cmp -s "$dir/out.a" "$dir/out.b"; then
        echo "DIFFERENT OUTPUT: ${names[$i]}" >&2
      fi
    done
  done
  rm -f "$dir/out.a" "$dir/out.b"
fi

# Each round runs every command once per hyperfine call (without a shell
# where the command needs none), RUNS times, so that the rounds interleave
# the commands. The peak memory is taken once, of the program itself.
simple() { case "$1" in *[\<\>\|\&\;\$]*) return 1 ;; esac; }
runs=${RUNS:-3}
declare -A times mems
for round in $(seq "$rounds"); do
  for i in "${!cmds[@]}"; do
    rm -f "$dir"/out.*
    shell=(-N)
    simple "${cmds[$i]}" || shell=()
    if ! hyperfine "${shell[@]}" --runs "$runs" --export-json "$dir/h.json" "${cmds[$i]}" >/dev/null 2>&1; then
      echo "FAILED: ${names[$i]}: ${cmds[$i]}" >&2
      continue
    fi
    times[$i]+="$(python3 -c 'import json, sys; print(" ".join(str(t) for t in json.load(open(sys.argv[1]))["results"][0]["times"]))' "$dir/h.json") "
  done
  echo "round $round of $rounds done" >&2
done
for i in "${!cmds[@]}"; do
  mems[$i]=-
  # shellcheck disable=SC2086  # a simple command: its words are its arguments
  if simple "${cmds[$i]}" && /usr/bin/time -o "$dir/mem" -f '%M' ${cmds[$i]} >/dev/null 2>&1; then mems[$i]=$(tail -n 1 "$dir/mem"); fi
done
rm -f "$dir/h.json" "$dir/mem"

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
declare -A med
for i in "${!cmds[@]}"; do med[$i]=$(echo "${times[$i]:-}" | median); done
index_of() {
  for j in "${!names[@]}"; do [ "${names[$j]}" = "$1" ] && { echo "$j"; return; }; done
  return 0
}

printf '%-40s %9s %8s %9s %7s %8s\n' "command ($size_mib MiB, $rounds x $runs runs)" "median s" "MB/s" "peak KiB" "x cat" "x faster"
for i in "${!cmds[@]}"; do
  s=${med[$i]}
  [ -n "$s" ] || { printf '%-40s %9s\n' "${names[$i]}" failed; continue; }
  in="${inputs[$i]}"
  bytes=$(stat -c %s "$dir/ru.$in" 2>/dev/null || stat -c %s "$dir/$in.1251")
  mbs=$(awk -v b="$bytes" -v s="$s" 'BEGIN { if (s > 0 && b > 4096) printf "%.0f", b / 1e6 / s; else print "-" }')
  c=$(index_of "cat $in to /dev/null")
  xcat=$( [ -n "$c" ] && awk -v s="$s" -v c="${med[$c]}" 'BEGIN { printf "%.2f", s / c }' || echo "-")
  xb="-"
  case "${names[$i]}" in
    "tavo "*)
      b=$(index_of "baseline ${names[$i]#tavo }")
      [ -n "$b" ] && [ -n "${med[$b]}" ] && xb=$(awk -v s="$s" -v b="${med[$b]}" 'BEGIN { printf "%.2f", b / s }')
      ;;
  esac
  printf '%-40s %9.4f %8s %9s %7s %8s\n' "${names[$i]}" "$s" "$mbs" "${mems[$i]}" "$xcat" "$xb"
done
rm -f "$dir"/out.* "$dir/work.txt"
