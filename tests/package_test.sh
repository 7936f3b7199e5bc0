#!/usr/bin/env bash
# Makes the release files with scripts/package.sh (both Debian packages from
# the source package, lintian, the Windows zip; nocheck, as the suite runs
# apart) and tries them as a user would, in a throwaway root: dpkg --root
# installs them into a folder of the test's own with a dpkg database of its
# own, and the programs run there under chroot (the C library copied in), as
# root and as another user. So nothing of the machine changes: no package
# is installed on it, /etc and /usr stay as they are, whatever is installed
# there already.
#
# In that root: tavo alone runs from PATH, where no SDL2 library is (which
# stops twinkle); a codepage added to /etc/tavo.ini is used by the next run
# and a reinstall keeps it; /etc/tavo.ini deleted, no run writes a data file,
# each says what is missing and how it comes back, and a user's own data
# file still serves; twinkle runs from /usr/games on a private Xvfb server;
# both manual pages read with man; removing and purging each leaves what it
# should. Whatever fails, the server is stopped and the folder removed.
#
# chroot and dpkg --root need root: elsewhere it skips (status 77).
#
# Usage: package_test.sh SOURCE_DIR
set -euo pipefail
src=$1
skip() { echo "SKIP: $*"; exit 77; }

[ "$(id -u)" -eq 0 ] || skip "chroot and dpkg --root need root"
for tool in dpkg dpkg-deb dpkg-buildflags dpkg-parsechangelog dpkg-buildpackage dh chroot ldd readelf; do
  command -v "$tool" >/dev/null || skip "$tool is missing"
done

tmp=$(mktemp -d)
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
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

out=$tmp/pkg
DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" "$src/scripts/package.sh" "$out" >"$tmp/package.log" 2>&1 || {
  cat "$tmp/package.log"
  exit 1
}
tavo_deb=$(echo "$out"/tavo_*.deb)
twinkle_deb=$(echo "$out"/vga-twinkle_*.deb)
check "one run makes both packages, tavo and vga-twinkle" test -f "$tavo_deb" -a -f "$twinkle_deb"
check "... and no other" test "$(find "$out" -maxdepth 1 -name '*.deb' | wc -l)" = 2
if command -v lintian >/dev/null; then
  check "lintian finds no error, warning or pedantic tag" lists "$tmp/package.log" \
    '^lintian: no error, warning or pedantic tag$'
else
  echo "note: no lintian, the packages are not linted"
fi

# The upstream tarball: no compiled Python file, which the suite's own runs
# rewrite beside this one.
check "the upstream tarball holds no __pycache__" lacks <(tar -tJf "$out"/source/*.orig.tar.xz) '/__pycache__/'

# What each package holds, and what it needs.
dpkg-deb -c "$tavo_deb" >"$tmp/tavo.contents"
dpkg-deb -c "$twinkle_deb" >"$tmp/vga-twinkle.contents"
dpkg-deb -f "$tavo_deb" Depends >"$tmp/tavo.depends"
dpkg-deb -f "$twinkle_deb" Depends >"$tmp/twinkle.depends"
check "tavo holds the real program in /usr/lib/tavo" lists "$tmp/tavo.contents" ' \./usr/lib/tavo/tavo$'
check "... /usr/bin/tavo, a link to it" lists "$tmp/tavo.contents" ' \./usr/bin/tavo -> \.\./lib/tavo/tavo$'
check "... the data file beside it, a link to /etc/tavo.ini" \
  lists "$tmp/tavo.contents" ' \./usr/lib/tavo/tavo\.ini -> /etc/tavo\.ini$'
check "... /etc/tavo.ini, the complete data file" \
  lists "$tmp/tavo.contents" " $(stat -c %s "$src/data/unicode.ini") .* \\./etc/tavo\\.ini$"
check "... the manual, compressed, and tavo(1)" \
  holds_both "$tmp/tavo.contents" ' \./usr/share/doc/tavo/TAVO\.TXT\.gz$' ' \./usr/share/man/man1/tavo\.1\.gz$'
check "... no manual uncompressed" lacks "$tmp/tavo.contents" 'TAVO\.TXT$'
check "... nothing of twinkle" lacks "$tmp/tavo.contents" 'twinkle'
check "... the bash completion" lists "$tmp/tavo.contents" 'share/bash-completion/completions/tavo$'
check "/etc/tavo.ini is its one configuration file" \
  test "$(dpkg-deb -I "$tavo_deb" conffiles)" = /etc/tavo.ini
check "tavo depends on no SDL library" lacks "$tmp/tavo.depends" 'sdl'
check "vga-twinkle holds /usr/games/twinkle and twinkle(6)" \
  holds_both "$tmp/vga-twinkle.contents" ' \./usr/games/twinkle$' ' \./usr/share/man/man6/twinkle\.6\.gz$'
check "... in section games" test "$(dpkg-deb -f "$twinkle_deb" Section)" = games
check "... nothing of tavo" lacks "$tmp/vga-twinkle.contents" 'tavo'
check "... depends on the SDL2 runtime" lists "$tmp/twinkle.depends" '^(.*, )?libsdl2-2\.0-0( |,|$)'
check "the source package is tavo" test "$(dpkg-deb -f "$twinkle_deb" Source)" = tavo
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
for deb in "$tavo_deb" "$twinkle_deb"; do
  pkg=$(dpkg-deb -f "$deb" Package)
  contents=$tmp/$pkg.contents
  check "$pkg has its copyright file and Debian changelog" holds_both "$contents" \
    " \./usr/share/doc/$pkg/copyright$" " \./usr/share/doc/$pkg/changelog\.Debian\.gz$"
  check "... a maintainer with a mail host that takes mail" \
    lacks <(dpkg-deb -f "$deb" Maintainer) '@(localhost|[^>]*\.(local|localdomain|invalid|example|test))>'
  check "... the version of debian/changelog, $version" test "$(dpkg-deb -f "$deb" Version)" = "$version"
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

# The throwaway root: a dpkg database of its own, and the C library and its
# loader, so that programs run there under chroot; no SDL2 library.
root=$tmp/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers" "$root/work"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
# Its dependencies (the C library, SDL2) are the copies below, not packages
# of that database; the log stays in the test's folder too.
dpkg_do() {
  dpkg --root="$root" --log="$tmp/dpkg.log" --force-depends "$@" >"$tmp/dpkg.out" 2>&1 </dev/null || {
    cat "$tmp/dpkg.out"
    exit 1
  }
}
dpkg_do -i "$tavo_deb"
for lib in $(ldd "$root/usr/lib/tavo/tavo" | grep -o '/[^ ]*'); do
  mkdir -p "$root$(dirname "$lib")"
  cp -L "$lib" "$root$lib"
done
# A user who is not root, with a home of their own.
user=65534:65534
mkdir -p "$root/home/user" "$root/proc"
chown "$user" "$root/home/user" "$root/work"
# Runs a command in the root, as root (as_root) or as that user (as_user),
# from a clean environment in which it is looked up on PATH, with /proc
# mounted in a mount namespace of its own (tavo finds itself through it),
# which ends with it; the output goes to $tmp/out and $tmp/err.
in_root() {
  # shellcheck disable=SC2016
  env -i PATH=/usr/bin:/bin:/usr/games HOME=/home/user unshare -m --propagation private \
    sh -c 'mount -t proc proc "$0/proc" || exit 99; exec "$@"' "$root" "$chroot" "$@" >"$tmp/out" 2>"$tmp/err"
}
chroot=$(command -v chroot)
as_root() { in_root "$root" "$@"; }
as_user() { in_root --userspec="$user" "$root" "$@"; }
as_root /usr/lib/tavo/tavo --version || skip "no mount namespace or chroot here: $(cat "$tmp/err")"

# "Привет" in KOI8-R, Windows 1251, ISO 8859-5 and UTF-8.
printf '\360\322\311\327\305\324\r\n' >"$tmp/koi"
printf '\317\360\350\342\345\362\r\n' >"$tmp/win"
printf '\277\340\330\322\325\342\r\n' >"$tmp/iso"
printf '\320\237\321\200\320\270\320\262\320\265\321\202\r\n' >"$tmp/utf8"
cp "$tmp/koi" "$root/work/a.txt"
w=$root/work
check "tavo installs without vga-twinkle" test ! -e "$root/usr/games/twinkle"
check "tavo is found on PATH, /usr/bin/tavo" as_root tavo --version
check "tavo -k -w a.txt b.txt runs as root" as_root tavo -k -w /work/a.txt /work/b.txt
check "... and writes Windows 1251" same_bytes "$w/b.txt" "$tmp/win"
check "tavo -w -8 b.txt u.txt works out of the box, as any user" as_user tavo -w -8 /work/b.txt /work/u.txt
check "... and writes UTF-8" same_bytes "$w/u.txt" "$tmp/utf8"
check "the installed tavo loads no SDL library" lacks <(readelf -d "$root/usr/lib/tavo/tavo") 'NEEDED.*sdl'
check "man finds tavo(1)" test "$(MANPATH=$root/usr/share/man man -w tavo)" = "$root/usr/share/man/man1/tavo.1.gz"
check "man tavo shows the page" lists <(MANPATH=$root/usr/share/man MANWIDTH=80 man -P cat tavo 2>/dev/null) '^DATA FILE'
check "zcat reads the manual" lists <(zcat "$root/usr/share/doc/tavo/TAVO.TXT.gz") '^TaVO'

# /etc/tavo.ini deleted: no run, as root or as another user, writes a data
# file, at the link's target or anywhere; each says which file is missing and
# how it comes back, whatever it was asked; a user's own data file still
# serves. The complete file comes back with --force-confmiss.
check "/etc/tavo.ini is the complete data file" same_bytes "$root/etc/tavo.ini" "$src/data/unicode.ini"
rm "$root/etc/tavo.ini"
printf "Error: can't create .ini file.\n%s\n" \
  "tavo: /usr/lib/tavo/tavo.ini: a link to /etc/tavo.ini, which is missing; reinstalling the package brings it back" \
  >"$tmp/missing.err"
missing() {
  local status=0
  "$@" || status=$?
  [ "$status" = 1 ] && cmp -s "$tmp/err" "$tmp/missing.err"
}
for who in as_root as_user; do
  for args in "--list" "-k -w /work/a.txt /work/e.txt" ""; do
    # shellcheck disable=SC2086
    check "without /etc/tavo.ini, tavo $args ($who) says what is missing" missing "$who" tavo $args
  done
done
check "... and writes nothing" test ! -e "$root/etc/tavo.ini" -a ! -e "$w/e.txt" -a -z "$(ls -A "$root/etc")"
mkdir -p "$root/home/user/.config/tavo"
cp "$src/data/unicode.ini" "$root/home/user/.config/tavo/tavo.ini"
chown -R "$user" "$root/home/user/.config"
check "... and a user's own data file still serves" as_user tavo -w -8 /work/b.txt /work/u2.txt
check "... the same text" same_bytes "$w/u2.txt" "$tmp/utf8"
rm -r "$root/home/user/.config"
dpkg_do -i --force-confmiss "$tavo_deb"
check "dpkg -i --force-confmiss brings the complete data file back" \
  same_bytes "$root/etc/tavo.ini" "$src/data/unicode.ini"

# A codepage added to /etc/tavo.ini is used by the next run, by every user;
# a reinstall keeps the edited file.
printf '\r\n[ISO 8859-5 again]\r\nCodePageId=iso2\r\nLowerCaseInt=%s\r\nUpperCaseInt=%s\r\n' \
  "$(seq -s, 208 239),241" "$(seq -s, 176 207),161" >>"$root/etc/tavo.ini"
cp "$root/etc/tavo.ini" "$tmp/edited"
check "a codepage added to /etc/tavo.ini is used" as_user tavo -w -iso2 /work/b.txt /work/c.txt
check "... and gives ISO 8859-5" same_bytes "$w/c.txt" "$tmp/iso"
dpkg_do -i "$tavo_deb"
check "installing tavo again keeps the edited /etc/tavo.ini" same_bytes "$root/etc/tavo.ini" "$tmp/edited"

# twinkle: in the root, which has no SDL2, it cannot start, and tavo there
# recodes all the same; from the root's /usr/games on the machine's own
# libraries it runs on a display until a key ends it with status 0, and
# without a display it says so in one line and ends with status 1.
dpkg_do -i "$twinkle_deb"
twinkle=$root/usr/games/twinkle
check "vga-twinkle installs twinkle in /usr/games" test -x "$twinkle"
for lib in $(ldd "$twinkle" | grep -v libSDL2 | grep -o '/[^ ]*'); do
  mkdir -p "$root$(dirname "$lib")"
  cp -L "$lib" "$root$lib"
done
check "where SDL2 alone is missing twinkle cannot start" test "$(as_root twinkle; echo $?)" = 127
check "... for want of it" lists "$tmp/err" 'libSDL2'
check "... and tavo recodes there" as_user tavo -k -w /work/a.txt /work/b2.txt
check "... the same text" same_bytes "$w/b2.txt" "$tmp/win"
check "man finds twinkle(6)" \
  test "$(MANPATH=$root/usr/share/man man -w 6 twinkle)" = "$root/usr/share/man/man6/twinkle.6.gz"
check "man 6 twinkle shows the page" lists <(MANPATH=$root/usr/share/man MANWIDTH=80 man -P cat 6 twinkle 2>/dev/null) '^NAME'
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 150); do [ -s "$tmp/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n 1 "$tmp/display")"
  (cd "$w" && exec env PATH="/usr/bin:/bin:$root/usr/games" twinkle >"$tmp/twinkle.out" 2>&1) &
  pid=$!
  shown=0
  timeout 20 xdotool search --sync --onlyvisible --pid "$pid" >/dev/null 2>&1 && shown=1
  check "twinkle opens its window and runs" test "$shown" = 1 -a -d "/proc/$pid"
  xdotool key a >/dev/null 2>&1 || true
  for _ in $(seq 100); do [ -d "/proc/$pid" ] || break; sleep 0.1; done
  if [ -d "/proc/$pid" ]; then kill "$pid"; fi
  status=0
  wait "$pid" || status=$?
  check "a key ends twinkle with status 0 and no output" test "$status" = 0 -a ! -s "$tmp/twinkle.out"
  kill "$xvfb" && wait "$xvfb" 2>/dev/null || true
  xvfb=
  unset DISPLAY
else
  echo "note: no Xvfb or xdotool, twinkle not run on a display"
fi
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$twinkle" >"$tmp/nodisplay.out" 2>"$tmp/nodisplay.err" </dev/null || status=$?
check "without a display twinkle says so in one line, status 1" \
  test "$status" = 1 -a ! -s "$tmp/nodisplay.out" -a "$(wc -l <"$tmp/nodisplay.err")" = 1

# Removing and purging each: vga-twinkle first, and tavo goes on working.
dpkg_do -r vga-twinkle
check "removing vga-twinkle takes /usr/games/twinkle away" test ! -e "$twinkle"
check "... and leaves tavo working" as_user tavo -k -w /work/a.txt /work/d.txt
dpkg_do --purge vga-twinkle
check "purging vga-twinkle leaves nothing of it" \
  test ! -e "$root/usr/share/doc/vga-twinkle" -a ! -e "$root/usr/share/man/man6/twinkle.6.gz"
dpkg_do -r tavo
check "removing tavo takes the program away" \
  test ! -e "$root/usr/bin/tavo" -a ! -L "$root/usr/bin/tavo" -a ! -e "$root/usr/lib/tavo"
check "... and keeps the user's /etc/tavo.ini" same_bytes "$root/etc/tavo.ini" "$tmp/edited"
dpkg_do --purge tavo
check "purging tavo removes /etc/tavo.ini" test ! -e "$root/etc/tavo.ini" -a ! -e "$root/usr/share/doc/tavo"

[ "$fails" -eq 0 ]
