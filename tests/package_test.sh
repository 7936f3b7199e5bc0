#!/usr/bin/env bash
# Makes the release files with scripts/package.sh (both Debian packages from
# the source package, or with cpack where dpkg-buildpackage is not, lintian,
# the Windows zip; nocheck, as the suite runs apart) and tries them as a user
# would:
# installs tavo alone and runs it from PATH, also with the SDL2 library
# hidden, adds a codepage to /etc/tavo.ini and sees the next run use it and a
# reinstall keep it; installs twinkle and runs it from /usr/games on a private Xvfb
# server; reads both manual pages with man; removes and purges both. Whatever
# fails, the packages are purged and the server stopped before it ends.
#
# It changes the machine, so it skips (status 77) unless it runs as root
# with dpkg, and whenever a tavo or twinkle is installed already: that one is
# not ours to replace. One run at a time holds a lock, as CI shares the
# machine.
#
# Usage: package_test.sh SOURCE_DIR DEFAULT_INI
# (DEFAULT_INI: the default data file a build wrote with its tavo; every
# build writes the same bytes)
set -euo pipefail
src=$1
default_ini=$2
skip() { echo "SKIP: $*"; exit 77; }

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for tool in dpkg dpkg-deb dpkg-buildflags dpkg-parsechangelog flock readelf; do
  command -v "$tool" >/dev/null || skip "$tool is missing"
done
command -v dpkg-buildpackage >/dev/null || command -v cpack >/dev/null || skip "dpkg-buildpackage and cpack are missing"
exec 9>"${TMPDIR:-/tmp}/tavo-package-test.lock"
flock -w 600 9 || skip "another package test holds the lock"
for pkg in tavo twinkle; do
  state=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
  [ -z "$state" ] || [ "$state" = not-installed ] || skip "a $pkg package is on this machine ($state)"
done
for path in /usr/bin/tavo /usr/games/twinkle /usr/lib/tavo /etc/tavo.ini /usr/share/doc/tavo \
            /usr/share/doc/twinkle; do
  if [ -e "$path" ] || [ -L "$path" ]; then skip "$path is there already"; fi
done

tmp=$(mktemp -d)
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  dpkg --purge twinkle tavo >/dev/null 2>&1 || true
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
lacks() { ! grep -qiE "$2" "$1"; }
holds_both() { lists "$1" "$2" && lists "$1" "$3"; }
dpkg_do() { dpkg "$@" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; exit 1; }; }

out=$tmp/pkg
DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" "$src/scripts/package.sh" "$out" >"$tmp/package.log" 2>&1 || {
  cat "$tmp/package.log"
  exit 1
}
tavo_deb=$(echo "$out"/tavo_*.deb)
twinkle_deb=$(echo "$out"/twinkle_*.deb)
check "one run makes both packages" test -f "$tavo_deb" -a -f "$twinkle_deb"
if command -v lintian >/dev/null; then
  check "lintian finds no error, warning or pedantic tag" lists "$tmp/package.log" \
    '^lintian: no error, warning or pedantic tag$'
else
  echo "note: no lintian, the packages are not linted"
fi

# What each package holds, and what it needs.
dpkg-deb -c "$tavo_deb" >"$tmp/tavo.contents"
dpkg-deb -c "$twinkle_deb" >"$tmp/twinkle.contents"
dpkg-deb -f "$tavo_deb" Depends >"$tmp/tavo.depends"
dpkg-deb -f "$twinkle_deb" Depends >"$tmp/twinkle.depends"
check "tavo holds the real program in /usr/lib/tavo" lists "$tmp/tavo.contents" ' \./usr/lib/tavo/tavo$'
check "... /usr/bin/tavo, a link to it" lists "$tmp/tavo.contents" ' \./usr/bin/tavo -> \.\./lib/tavo/tavo$'
check "... the data file beside it, a link to /etc/tavo.ini" \
  lists "$tmp/tavo.contents" ' \./usr/lib/tavo/tavo\.ini -> /etc/tavo\.ini$'
check "... /etc/tavo.ini, the complete data file" \
  lists "$tmp/tavo.contents" " $(stat -c %s "$src/data/unicode.ini") .* \\./etc/tavo\\.ini$"
check "... the manual and tavo(1)" lists "$tmp/tavo.contents" 'doc/tavo/TAVO\.TXT$'
check "... nothing of twinkle" lacks "$tmp/tavo.contents" 'twinkle'
check "... the bash completion" lists "$tmp/tavo.contents" 'share/bash-completion/completions/tavo$'
check "/etc/tavo.ini is its one configuration file" \
  test "$(dpkg-deb -I "$tavo_deb" conffiles)" = /etc/tavo.ini
check "tavo depends on no SDL library" lacks "$tmp/tavo.depends" 'sdl'
check "twinkle holds /usr/games/twinkle and twinkle(6)" \
  holds_both "$tmp/twinkle.contents" ' \./usr/games/twinkle$' ' \./usr/share/man/man6/twinkle\.6\.gz$'
check "... in section games" test "$(dpkg-deb -f "$twinkle_deb" Section)" = games
check "... nothing of tavo" lacks "$tmp/twinkle.contents" 'tavo'
check "twinkle depends on the SDL2 runtime" lists "$tmp/twinkle.depends" '^(.*, )?libsdl2-2\.0-0( |,|$)'
for deb in "$tavo_deb" "$twinkle_deb"; do
  pkg=$(dpkg-deb -f "$deb" Package)
  contents=$tmp/$pkg.contents
  check "$pkg has its copyright file and Debian changelog" holds_both "$contents" \
    " \./usr/share/doc/$pkg/copyright$" " \./usr/share/doc/$pkg/changelog\.Debian\.gz$"
  check "... a maintainer with a mail host that takes mail" \
    lacks <(dpkg-deb -f "$deb" Maintainer) '@(localhost|[^>]*\.(local|localdomain|invalid|example|test))>'
  check "... the version of debian/changelog" \
    test "$(dpkg-deb -f "$deb" Version)" = "$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)"
  # dpkg counts each file's KiB, one for each folder and link, and at most
  # two for the control files.
  files_kib=$(awk '{ n += $1 ~ /^-/ ? int(($3 + 1023) / 1024) : 1 } END { print n }' "$contents")
  installed=$(dpkg-deb -f "$deb" Installed-Size)
  check "... Installed-Size $installed KiB, what the files take ($files_kib KiB)" \
    test "$installed" -ge "$files_kib" -a "$installed" -le $((files_kib + 2))
done

# The zip for Windows, where MinGW-w64 made one.
zip=$(echo "$out"/tavo-*-win64.zip)
if [ -f "$zip" ] && command -v unzip >/dev/null; then
  mkdir "$tmp/zip"
  (cd "$tmp/zip" && unzip -q "$zip")
  crlf_copy() {
    [ "$(grep -c $'\r$' "$1")" -eq "$(wc -l <"$1")" ] && tr -d '\r' <"$1" | cmp -s - "$2"
  }
  check "the zip holds tavo.exe, tavo.ini, TAVO.TXT and LICENSE" \
    test "$(cd "$tmp/zip" && find . -type f | sort | tr '\n' ' ')" = "./LICENSE ./TAVO.TXT ./tavo.exe ./tavo.ini "
  check "... tavo.ini, the complete data file" cmp -s "$tmp/zip/tavo.ini" "$src/data/unicode.ini"
  check "... tavo.exe stripped of its symbols" \
    lists <(x86_64-w64-mingw32-objdump -t "$tmp/zip/tavo.exe" 2>&1) 'no symbols'
  check "... TAVO.TXT with CR LF line ends" crlf_copy "$tmp/zip/TAVO.TXT" "$src/doc/TAVO.TXT"
  check "... LICENSE with CR LF line ends" crlf_copy "$tmp/zip/LICENSE" "$src/LICENSE"
else
  echo "note: no MinGW-w64 or no unzip, no Windows zip looked into"
fi

# tavo alone, as on a machine without SDL2.
dpkg_do -i "$tavo_deb"
# "Привет" in KOI8-R, Windows 1251 and ISO 8859-5 (and UTF-8 below).
printf '\360\322\311\327\305\324\r\n' >"$tmp/koi"
printf '\317\360\350\342\345\362\r\n' >"$tmp/win"
printf '\277\340\330\322\325\342\r\n' >"$tmp/iso"
mkdir "$tmp/work"
cp "$tmp/koi" "$tmp/work/a.txt"
run() { (cd "$tmp/work" && env -i PATH=/usr/bin:/bin tavo "$@") >"$tmp/out"; }
check "tavo installs without twinkle" test ! -e /usr/games/twinkle
check "tavo is found on PATH as /usr/bin/tavo" test "$(PATH=/usr/bin:/bin command -v tavo)" = /usr/bin/tavo
check "tavo -k -w a.txt b.txt runs from any folder" run -k -w a.txt b.txt
check "... and writes Windows 1251" same_bytes "$tmp/work/b.txt" "$tmp/win"
printf '\320\237\321\200\320\270\320\262\320\265\321\202\r\n' >"$tmp/utf8"
check "tavo -w -8 b.txt u.txt works out of the box" run -w -8 b.txt u.txt
check "... and writes UTF-8" same_bytes "$tmp/work/u.txt" "$tmp/utf8"
check "the installed tavo loads no SDL library" lacks <(readelf -d /usr/lib/tavo/tavo) 'NEEDED.*sdl'

# The SDL2 library hidden from both programs in a mount namespace of their
# own: twinkle, the control, cannot start there; tavo runs.
sdl_libs=$(ldconfig -p | sed -n 's/^[[:space:]]*libSDL2[^ ]* .*=> //p' | xargs -r readlink -f | sort -u)
without_sdl() {
  # shellcheck disable=SC2016
  unshare -m sh -c 'for lib in $0; do mount --bind /dev/null "$lib" || exit 99; done; exec "$@"' \
    "$sdl_libs" "$@"
}
dpkg-deb -x "$twinkle_deb" "$tmp/twinkle-deb"
if [ -n "$sdl_libs" ] && without_sdl true 2>/dev/null; then
  check "with SDL2 hidden the packaged twinkle cannot start" \
    test "$(without_sdl "$tmp/twinkle-deb/usr/games/twinkle" >/dev/null 2>&1; echo $?)" = 127
  # shellcheck disable=SC2016
  check "... and tavo from PATH recodes" without_sdl sh -c \
    'cd "$1" && env -i PATH=/usr/bin:/bin tavo -k -w a.txt b2.txt >/dev/null' sh "$tmp/work"
  check "... the same text" same_bytes "$tmp/work/b2.txt" "$tmp/win"
else
  echo "note: no SDL2 library here, or no mount namespace: tavo not run with SDL2 hidden"
fi
check "man finds tavo(1)" test "$(man -w tavo)" = /usr/share/man/man1/tavo.1.gz
check "man tavo shows the page" lists <(MANWIDTH=80 man -P cat tavo 2>/dev/null) '^DATA FILE'

# /etc/tavo.ini deleted: root's next run writes the default data file there
# through the link, the same bytes as every build's default data file; the
# complete one comes back with --force-confmiss.
check "/etc/tavo.ini is the complete data file" same_bytes /etc/tavo.ini "$src/data/unicode.ini"
rm /etc/tavo.ini
check "without /etc/tavo.ini the next run recodes" run -k -w a.txt e.txt
check "... and writes the default data file there" same_bytes /etc/tavo.ini "$default_ini"
rm /etc/tavo.ini
dpkg_do -i --force-confmiss "$tavo_deb"
check "dpkg -i --force-confmiss brings the complete data file back" same_bytes /etc/tavo.ini "$src/data/unicode.ini"

# A codepage added to /etc/tavo.ini is used by the next run; a reinstall
# keeps the edited file.
printf '\r\n[ISO 8859-5 again]\r\nCodePageId=iso2\r\nLowerCaseInt=%s\r\nUpperCaseInt=%s\r\n' \
  "$(seq -s, 208 239),241" "$(seq -s, 176 207),161" >>/etc/tavo.ini
cp /etc/tavo.ini "$tmp/edited"
check "a codepage added to /etc/tavo.ini is used" run -w -iso2 b.txt c.txt
check "... and gives ISO 8859-5" same_bytes "$tmp/work/c.txt" "$tmp/iso"
dpkg_do -i "$tavo_deb"
check "installing tavo again keeps the edited /etc/tavo.ini" same_bytes /etc/tavo.ini "$tmp/edited"

# twinkle from PATH: it runs on a display until a key ends it with status 0,
# and without a display it says so in one line and ends with status 1.
dpkg_do -i "$twinkle_deb"
check "twinkle is found on a user's PATH as /usr/games/twinkle" \
  test "$(PATH=/usr/bin:/bin:/usr/games command -v twinkle)" = /usr/games/twinkle
check "man finds twinkle(6)" test "$(man -w 6 twinkle)" = /usr/share/man/man6/twinkle.6.gz
check "man 6 twinkle shows the page" lists <(MANWIDTH=80 man -P cat 6 twinkle 2>/dev/null) '^NAME'
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 150); do [ -s "$tmp/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n 1 "$tmp/display")"
  (cd "$tmp/work" && exec env PATH=/usr/bin:/bin:/usr/games twinkle >"$tmp/twinkle.out" 2>&1) &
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
env -u DISPLAY -u WAYLAND_DISPLAY /usr/games/twinkle >"$tmp/nodisplay.out" 2>"$tmp/nodisplay.err" </dev/null || status=$?
check "without a display twinkle says so in one line, status 1" \
  test "$status" = 1 -a ! -s "$tmp/nodisplay.out" -a "$(wc -l <"$tmp/nodisplay.err")" = 1

# Removing and purging each: twinkle first, and tavo goes on working.
dpkg_do -r twinkle
check "removing twinkle takes /usr/games/twinkle away" test ! -e /usr/games/twinkle
check "... and leaves tavo working" run -k -w a.txt d.txt
dpkg_do --purge twinkle
check "purging twinkle leaves nothing of it" test ! -e /usr/share/doc/twinkle -a ! -e /usr/share/man/man6/twinkle.6.gz
dpkg_do -r tavo
check "removing tavo takes the program away" test ! -e /usr/bin/tavo -a ! -L /usr/bin/tavo -a ! -e /usr/lib/tavo
check "... and keeps the user's /etc/tavo.ini" same_bytes /etc/tavo.ini "$tmp/edited"
dpkg_do --purge tavo
check "purging tavo removes /etc/tavo.ini" test ! -e /etc/tavo.ini -a ! -e /usr/share/doc/tavo

[ "$fails" -eq 0 ]
