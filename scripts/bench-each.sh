#!/usr/bin/env bash
# Times `tavo --each` on many small files in place against GNU recode, which
# recodes the files it is given in place in one process too: FILES files of
# 4 KiB of Windows 1251 text (the corpus's real text, as bench-recode.sh
# makes it, else the bundled sample repeated) in one folder of EACH_DIR
# (a tmpfs by default, where a sync costs nothing, so that the programs'
# own work shows; give a folder on a disk to see the syncs), copied afresh
# before each run. Prints the median of the runs of each, and its multiple
# of recode's.
#   scripts/bench-each.sh [build-dir]     (FILES=2000 RUNS=15 EACH_DIR=/dev/shm TEXT=<1251 file>)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
files=${FILES:-2000}
runs=${RUNS:-15}
command -v hyperfine >/dev/null || { echo "hyperfine is missing (scripts/setup.sh)" >&2; exit 1; }
command -v recode >/dev/null || { echo "recode is missing (scripts/setup.sh bench)" >&2; exit 1; }
[ -x "$build/bin/tavo" ] || { echo "build tavo first: $build/bin/tavo" >&2; exit 1; }
dir=$(mktemp -d "${EACH_DIR:-/dev/shm}/tavo-each.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cp "$build/bin/tavo" "$dir/tavo"
"$dir/tavo" >/dev/null  # writes the default data file beside the copy
text=${TEXT:-/tmp/tavo-bench/ru.1251}
mkdir "$dir/master"
if [ -f "$text" ]; then
  head -c $((files * 4096)) "$text" >"$dir/all"
else
  while [ "$(stat -c %s "$dir/all" 2>/dev/null || echo 0)" -lt $((files * 4096)) ]; do
    cat "$root/samples/chekhov-1251.txt" >>"$dir/all"
  done
fi
(cd "$dir/master" && split -d -a 5 -n "l/$files" ../all f)
rm "$dir/all"
echo "$(find "$dir/master" -type f | wc -l) files in $dir" >&2
cd "$dir"
# recode stops a file at a character 866 lacks unless forced; -f writes on.
hyperfine --runs "$runs" --warmup 2 --style none --export-json "$dir/each.json" \
  --prepare "rm -rf work && cp -r master work" \
  "./tavo --each -w -d work/* >/dev/null" \
  "recode -f windows-1251..IBM866 work/* 2>/dev/null" >/dev/null
python3 - "$dir/each.json" "$files" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
medians = [r["median"] for r in results]
print(f"{sys.argv[2]} files of 4 KiB, in place      median ms   x recode")
for r, m in zip(results, medians):
    print(f"{r['command'].split(' ')[0]:<34} {m * 1e3:9.1f} {m / medians[-1]:9.2f}")
PY
