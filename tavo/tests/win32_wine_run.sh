#!/usr/bin/env bash
# Runs the cross-built tavo.exe under Wine beside the native tavo and checks
# that the Windows program behaves as the native one does, with CR LF line
# ends on its console: the data file it creates, its help screen, recoding
# to another file and in place, a named pipe as the source, destinations
# replaced by a new file or written where they are, and Ctrl-C during an
# in-place recoding and while a destination is written.
# Skipped (77) without Wine or without the cross-built program.
# Usage: win32_wine_run.sh TAVO_EXE NATIVE_TAVO SAMPLE_1251 DEFAULT_INI
# (DEFAULT_INI: the default data file the build wrote with the native tavo)
set -euo pipefail
exe=$1
native=$2
sample=$3
default_ini=$4
wine=$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)
if [ ! -x "$wine" ] || [ ! -f "$exe" ]; then
  echo "no Wine or no $exe: skipped"
  exit 77
fi

tmp=$(mktemp -d)
export WINEPREFIX=$tmp/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=$(dirname "$(readlink -f "$wine")")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo true)
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$tmp"' EXIT

mkdir "$tmp/win" "$tmp/lin"
cp "$exe" "$tmp/win/tavo.exe"
cp "$native" "$tmp/lin/tavo"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Runs both programs in their folders with the same arguments; stdout goes
# to win.out and lin.out there.
both() {
  (cd "$tmp/win" && "$wine" tavo.exe "$@" >win.out </dev/null) || true
  (cd "$tmp/lin" && ./tavo "$@" >lin.out </dev/null) || true
}
same_console() {
  sed 's/$/\r/' "$tmp/lin/lin.out" | cmp -s - "$tmp/win/win.out" || fail "$1: console differs from native with CR LF"
}
same_file() {
  cmp -s "$tmp/lin/$2" "$tmp/win/$2" || fail "$1: $2 differs from native"
}
no_leftovers() {
  [ -z "$(ls -A "$tmp/win" | grep tavo-)" ] || fail "$1: a new file was left behind"
}

both
cmp -s "$default_ini" "$tmp/win/tavo.ini" || fail "first run: tavo.ini is not the built default data file"
same_file "first run" tavo.ini
same_console "usage screen"

both /?
same_console "help screen"
grep -q $'^Usage: tavo .*\r$' "$tmp/win/win.out" || fail "help screen: no usage line ending in CR LF"

cp "$sample" "$tmp/win/in.txt"; cp "$sample" "$tmp/lin/in.txt"
both -w -d in.txt out.txt
same_console "recoding to another file"
same_file "recoding to another file" out.txt
cmp -s "$sample" "$tmp/win/in.txt" || fail "recoding to another file: source changed"
cp "$tmp/lin/out.txt" "$tmp/expected.txt"
cp "$sample" "$tmp/win/in.orig"

for names in "in.txt" "IN.TXT in.txt" "in.txt .\\in.txt"; do
  cp "$sample" "$tmp/win/in.txt"
  # shellcheck disable=SC2086 # the names are split on purpose
  (cd "$tmp/win" && "$wine" tavo.exe -w -d $names >win.out </dev/null) || fail "in place ($names): status $?"
  cmp -s "$tmp/expected.txt" "$tmp/win/in.txt" || fail "in place ($names): not the recoded text"
  no_leftovers "in place ($names)"
done

# A named pipe as the source: no size, so no marks, and every byte recoded.
feed=$(dirname "$0")/win32_pipe_feed.cpp
compiler=$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++)
"$compiler" -static -O1 -o "$tmp/win/feed.exe" "$feed"
# The feeder waits for tavo to open the pipe: bounded, so a tavo.exe that
# cannot start fails the test instead of hanging it.
(cd "$tmp/win" && timeout 120 "$wine" feed.exe in.orig piped.txt >win.out </dev/null) || fail "pipe source: status $?"
cmp -s "$tmp/expected.txt" "$tmp/win/piped.txt" || fail "pipe source: not the recoded text"
tr -d '\r' <"$tmp/win/win.out" | grep -q 'Recoding progress: \[$' || fail "pipe source: marks printed"

# A destination that exists is replaced by a new file once that is complete
# (on the Linux side a new inode), unless it has a second name, which sees
# the result written where it is; a new destination gets its name only
# when complete.
cp "$sample" "$tmp/win/in.txt"
echo old >"$tmp/win/over.txt"
before=$(stat -c %i "$tmp/win/over.txt")
(cd "$tmp/win" && "$wine" tavo.exe -w -d in.txt over.txt >win.out </dev/null) || fail "over a file: status $?"
cmp -s "$tmp/expected.txt" "$tmp/win/over.txt" || fail "over a file: not the recoded text"
[ "$(stat -c %i "$tmp/win/over.txt")" != "$before" ] || fail "over a file: written where it is, not replaced"
echo old >"$tmp/win/linked.txt"
ln "$tmp/win/linked.txt" "$tmp/win/second.txt"
(cd "$tmp/win" && "$wine" tavo.exe -w -d in.txt linked.txt >win.out </dev/null) || fail "a linked file: status $?"
cmp -s "$tmp/expected.txt" "$tmp/win/second.txt" || fail "a linked file: its second name does not see the result"
rm -f "$tmp/win/new.txt"
(cd "$tmp/win" && "$wine" tavo.exe -w -d in.txt new.txt >win.out </dev/null) || fail "a new file: status $?"
cmp -s "$tmp/expected.txt" "$tmp/win/new.txt" || fail "a new file: not the recoded text"
no_leftovers "replaced and new destinations"

# A sparse source too large to finish; the interrupt comes once the new
# file exists. Wine turns SIGINT into Ctrl-C for the program's console.
truncate -s 20G "$tmp/win/big.txt"
cd "$tmp/win"
ctrl_c() {
  local what=$1
  shift
  env --default-signal=INT "$wine" tavo.exe -w -d "$@" >win.out </dev/null &
  local pid=$!
  # Until the new file is there, or a destination written where it is has
  # its first mark.
  for _ in $(seq 300); do
    ls -A | grep -q tavo- && break
    grep -q 'progress: \[\.' win.out && break
    sleep 0.1
  done
  sleep 1  # the console handler is set once the new file is open; give a loaded machine time
  kill -INT "$pid" 2>/dev/null || fail "Ctrl-C $what: the run ended before it"
  local status=0
  wait "$pid" || status=$?
  # Wine's server closes the ended program's handles, and so removes a file
  # marked for deletion, after the program's own process is gone.
  "$wineserver" -w 2>/dev/null || true
  [ "$status" -eq 130 ] || fail "Ctrl-C $what: status $status, not 130"
  [ "$(stat -c %s big.txt)" -eq $((20 << 30)) ] || fail "Ctrl-C $what: the original changed"
  no_leftovers "Ctrl-C $what"
}
ctrl_c "in place" big.txt
rm -f new.txt
ctrl_c "to a new file" big.txt new.txt
[ ! -e new.txt ] || fail "Ctrl-C to a new file: the destination is there"
rm -f new.txt
echo old >over.txt
ctrl_c "over a file" big.txt over.txt
[ "$(head -c 4 over.txt)" = old ] || fail "Ctrl-C over a file: the old destination changed"
rm -f over.txt
cd /

[ "$failed" -eq 0 ] && echo "tavo.exe under Wine behaves as the native tavo"
exit "$failed"
