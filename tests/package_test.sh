#!/usr/bin/env bash
# Builds the Debian package with cpack, installs it with dpkg, runs tavo and
# twinkle from PATH (twinkle on a private Xvfb server), adds a codepage to
# /etc/tavo.ini and sees the next run use it and a reinstall keep it, then
# removes and purges the package. Whatever fails, the package is purged and
# the server stopped before the script ends.
#
# It changes the machine, so it skips (status 77) unless it runs as root
# with dpkg, and whenever a tavo is installed already: that one is not ours
# to replace. One run at a time holds a lock, as CI shares the machine.
#
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
skip() { echo "SKIP: $*"; exit 77; }

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for tool in dpkg dpkg-deb cpack flock; do
  command -v "$tool" >/dev/null || skip "$tool is missing"
done
exec 9>"${TMPDIR:-/tmp}/tavo-package-test.lock"
flock -w 600 9 || skip "another package test holds the lock"
state=$(dpkg-query -W -f='${db:Status-Status}' tavo 2>/dev/null || true)
[ -z "$state" ] || [ "$state" = not-installed ] || skip "a tavo package is on this machine ($state)"
for path in /usr/bin/tavo /usr/bin/twinkle /usr/lib/tavo /etc/tavo.ini /usr/share/doc/tavo; do
  if [ -e "$path" ] || [ -L "$path" ]; then skip "$path is there already"; fi
done

tmp=$(mktemp -d)
installed=0
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  if [ "$installed" = 1 ]; then dpkg --purge tavo >/dev/null 2>&1 || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

fails=0
check() {
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; fails=$((fails + 1)); fi
}
same_bytes() { cmp -s "$1" "$2"; }
lists() { grep -qE "$2" "$1"; }

cpack --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 || {
  cat "$tmp/cpack.log"
  exit 1
}
deb=$(echo "$tmp"/pkg/tavo_*.deb)
dpkg-deb -c "$deb" >"$tmp/contents"
check "the package holds the real program in /usr/lib/tavo" lists "$tmp/contents" ' \./usr/lib/tavo/tavo$'
check "... /usr/bin/tavo, a link to it" lists "$tmp/contents" ' \./usr/bin/tavo -> \.\./lib/tavo/tavo$'
check "... the data file beside it, a link to /etc/tavo.ini" \
  lists "$tmp/contents" ' \./usr/lib/tavo/tavo\.ini -> /etc/tavo\.ini$'
check "... /etc/tavo.ini, the complete data file" \
  lists "$tmp/contents" " $(stat -c %s "$(dirname "$0")/../data/unicode.ini") .* \\./etc/tavo\\.ini$"
check "... the manual and the manual pages" lists "$tmp/contents" 'doc/tavo/TAVO\.TXT$'
check "/etc/tavo.ini is its one configuration file" \
  test "$(dpkg-deb -I "$deb" conffiles)" = /etc/tavo.ini
check "it depends on the SDL2 runtime" lists <(dpkg-deb -f "$deb" Depends) 'libsdl2-2\.0-0'

installed=1
dpkg -i "$deb" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; exit 1; }

# "Привет" in KOI8-R, Windows 1251 and ISO 8859-5 (and UTF-8 below).
printf '\360\322\311\327\305\324\r\n' >"$tmp/koi"
printf '\317\360\350\342\345\362\r\n' >"$tmp/win"
printf '\277\340\330\322\325\342\r\n' >"$tmp/iso"
mkdir "$tmp/work"
cp "$tmp/koi" "$tmp/work/a.txt"
run() { (cd "$tmp/work" && env -i PATH=/usr/bin:/bin tavo "$@") >"$tmp/out"; }
check "tavo is found on PATH as /usr/bin/tavo" test "$(PATH=/usr/bin:/bin command -v tavo)" = /usr/bin/tavo
check "tavo -k -w a.txt b.txt runs from any folder" run -k -w a.txt b.txt
check "... and writes Windows 1251" same_bytes "$tmp/work/b.txt" "$tmp/win"
printf '\320\237\321\200\320\270\320\262\320\265\321\202\r\n' >"$tmp/utf8"
check "tavo -w -u b.txt u.txt works out of the box" run -w -u b.txt u.txt
check "... and writes UTF-8" same_bytes "$tmp/work/u.txt" "$tmp/utf8"
check "man finds tavo(1)" test "$(man -w tavo)" = /usr/share/man/man1/tavo.1.gz
check "man finds twinkle(6)" test "$(man -w 6 twinkle)" = /usr/share/man/man6/twinkle.6.gz
check "man tavo shows the page" lists <(MANWIDTH=80 man -P cat tavo 2>/dev/null) '^DATA FILE'

# A codepage added to /etc/tavo.ini is used by the next run; a reinstall
# keeps the edited file.
printf '\r\n[ISO 8859-5 again]\r\nCodePageId=iso2\r\nLowerCaseInt=%s\r\nUpperCaseInt=%s\r\n' \
  "$(seq -s, 208 239),241" "$(seq -s, 176 207),161" >>/etc/tavo.ini
cp /etc/tavo.ini "$tmp/edited"
check "a codepage added to /etc/tavo.ini is used" run -w -iso2 b.txt c.txt
check "... and gives ISO 8859-5" same_bytes "$tmp/work/c.txt" "$tmp/iso"
dpkg -i "$deb" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; exit 1; }
check "installing the package again keeps the edited /etc/tavo.ini" same_bytes /etc/tavo.ini "$tmp/edited"

# twinkle from PATH: it runs on a display until a key ends it with status 0,
# and without a display it says so in one line and ends with status 1.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 150); do [ -s "$tmp/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n 1 "$tmp/display")"
  (cd "$tmp/work" && exec env PATH=/usr/bin:/bin twinkle >"$tmp/twinkle.out" 2>&1) &
  twinkle=$!
  shown=0
  timeout 20 xdotool search --sync --onlyvisible --pid "$twinkle" >/dev/null 2>&1 && shown=1
  sleep 0.5
  check "twinkle opens its window and runs" test "$shown" = 1 -a -d "/proc/$twinkle"
  xdotool key a >/dev/null 2>&1 || true
  for _ in $(seq 100); do [ -d "/proc/$twinkle" ] || break; sleep 0.1; done
  if [ -d "/proc/$twinkle" ]; then kill "$twinkle"; fi
  status=0
  wait "$twinkle" || status=$?
  check "a key ends twinkle with status 0 and no output" test "$status" = 0 -a ! -s "$tmp/twinkle.out"
  kill "$xvfb" && wait "$xvfb" 2>/dev/null || true
  xvfb=
  unset DISPLAY
else
  echo "note: no Xvfb or xdotool, twinkle not run on a display"
fi
status=0
env -u DISPLAY -u WAYLAND_DISPLAY twinkle >"$tmp/nodisplay.out" 2>"$tmp/nodisplay.err" </dev/null || status=$?
check "without a display twinkle says so in one line, status 1" \
  test "$status" = 1 -a ! -s "$tmp/nodisplay.out" -a "$(wc -l <"$tmp/nodisplay.err")" = 1

dpkg -r tavo >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; exit 1; }
check "removing takes the programs away" test ! -e /usr/bin/tavo -a ! -L /usr/bin/tavo -a ! -e /usr/lib/tavo
check "... and keeps the user's /etc/tavo.ini" same_bytes /etc/tavo.ini "$tmp/edited"
dpkg --purge tavo >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; exit 1; }
installed=0
check "purging removes /etc/tavo.ini" test ! -e /etc/tavo.ini

[ "$fails" -eq 0 ]
