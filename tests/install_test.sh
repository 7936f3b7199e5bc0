#!/bin/sh
# Installs the build into a temporary prefix, then runs tavo from another
# folder through the link on PATH: it must find the data file beside the real
# program, use a user's edit of it, and a second install must keep that edit.
# Each component (one Debian package each) installs alone, and only its own
# files. twinkle goes to TWINKLE_DIR under the prefix (bin, or games as the
# Debian package has it).
#
# Usage: install_test.sh BUILD_DIR DATA_FILE TWINKLE_DIR
# (DATA_FILE: the data file the install puts down, the complete one)
set -eu
build=$1
data_file=$2
twinkle_dir=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
fails=0

check() {
  what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; fails=$((fails + 1)); fi
}
same_bytes() { cmp -s "$1" "$2"; }
link_is() { [ -L "$1" ] && [ "$(readlink "$1")" = "$2" ]; }
man_finds() { [ "$(MANPATH=$prefix/share/man man -w "$1" "$2")" = "$3" ]; }

cmake --install "$build" --prefix "$prefix" >"$tmp/first.log"

check "bin/tavo is a link to the real program" link_is "$prefix/bin/tavo" ../lib/tavo/tavo
check "the real program is lib/tavo/tavo" test -x "$prefix/lib/tavo/tavo" -a ! -L "$prefix/lib/tavo/tavo"
check "the complete data file lies beside it" same_bytes "$prefix/lib/tavo/tavo.ini" "$data_file"
check "no data file beside the link" test ! -e "$prefix/bin/tavo.ini"
check "the manual is installed" test -s "$prefix/share/doc/tavo/TAVO.TXT"
check "man finds tavo(1)" man_finds 1 tavo "$prefix/share/man/man1/tavo.1.gz"
check "the bash completion is installed" test -s "$prefix/share/bash-completion/completions/tavo"
if [ -x "$build/bin/twinkle" ]; then
  check "twinkle is installed in $twinkle_dir" test -x "$prefix/$twinkle_dir/twinkle"
  check "man finds twinkle(6)" man_finds 6 twinkle "$prefix/share/man/man6/twinkle.6.gz"
fi

# "Привет" in KOI8-R, Windows 1251 and DOS 866.
printf '\360\322\311\327\305\324\r\n' >"$tmp/koi"
printf '\317\360\350\342\345\362\r\n' >"$tmp/win"
printf '\217\340\250\242\245\342\r\n' >"$tmp/dos"
mkdir "$tmp/work"
cp "$tmp/koi" "$tmp/work/a.txt"
cp "$tmp/win" "$tmp/work/p.txt"

# The build's own program has the complete data file beside it too, so the
# README's examples work from the build: UTF-8 at once, nothing written there.
check "the build puts the complete data file beside its tavo" same_bytes "$build/bin/tavo.ini" "$data_file"
check "... with which the built tavo writes UTF-8" \
  sh -c 'cd "$1" && "$2" -w -8 p.txt p.utf8 >/dev/null' sh "$tmp/work" "$build/bin/tavo"
printf '\320\237\321\200\320\270\320\262\320\265\321\202\r\n' >"$tmp/utf8"
check "... the UTF-8 text" same_bytes "$tmp/work/p.utf8" "$tmp/utf8"
check "... and leaves its data file as it was" same_bytes "$build/bin/tavo.ini" "$data_file"
run() { (cd "$tmp/work" && PATH="$prefix/bin:$PATH" tavo "$@") >"$tmp/out"; }

check "tavo -k -w a.txt b.txt through PATH ends with OK." run -k -w a.txt b.txt
check "... and writes the Windows 1251 text" same_bytes "$tmp/work/b.txt" "$tmp/win"
check "... and shows the codepage names" grep -q "a.txt (Unix Koi-8 codepage)" "$tmp/out"
check "no data file appears in the working folder" test ! -e "$tmp/work/tavo.ini"
check "-u is KOI8-R, as in the default file" run -u -w a.txt u.txt
check "... and writes the Windows 1251 text" same_bytes "$tmp/work/u.txt" "$tmp/win"
check "-8 is UTF-8" run -k -8 a.txt a.utf8
check "... and writes the UTF-8 text" same_bytes "$tmp/work/a.utf8" "$tmp/utf8"
check "the default direction is 1251 to 866" run p.txt p.dos
check "... and gives DOS 866" same_bytes "$tmp/work/p.dos" "$tmp/dos"

# The user makes KOI8-R the default destination; the next run uses it, and
# installing again leaves the edited file as it is.
sed 's/^DestinationCodePage=cp866/DestinationCodePage=koi8r/' "$prefix/lib/tavo/tavo.ini" >"$tmp/edited"
cp "$tmp/edited" "$prefix/lib/tavo/tavo.ini"
check "an edited data file is used by the next run" run p.txt p.koi
check "... which writes KOI8-R" same_bytes "$tmp/work/p.koi" "$tmp/koi"
cmake --install "$build" --prefix "$prefix" >"$tmp/second.log"
check "a second install keeps the edited data file" same_bytes "$prefix/lib/tavo/tavo.ini" "$tmp/edited"
check "... and says so" grep -q "Keeping: .*lib/tavo/tavo.ini" "$tmp/second.log"

# A staged install (DESTDIR), as packagers make, keeps the link relative.
DESTDIR=$tmp/stage cmake --install "$build" --prefix /usr/local >"$tmp/staged.log"
check "a staged install links bin/tavo relatively" link_is "$tmp/stage/usr/local/bin/tavo" ../lib/tavo/tavo
check "... and stages the data file" same_bytes "$tmp/stage/usr/local/lib/tavo/tavo.ini" "$data_file"

# One component at a time, as each Debian package holds its own files: each
# has its own, and none of the other's.
component() {
  cmake --install "$build" --component "$1" --prefix "$tmp/$1" >"$tmp/$1.log"
  (cd "$tmp/$1" && find . ! -type d | sort) >"$tmp/$1.files"
}
holds() {
  list=$1
  shift
  for f in "$@"; do grep -qx "./$f" "$list" || return 1; done
}
component tavo
check "the tavo component holds the program, its link, data file, manual and page" holds "$tmp/tavo.files" \
  bin/tavo lib/tavo/tavo lib/tavo/tavo.ini share/doc/tavo/TAVO.TXT share/man/man1/tavo.1.gz
check "... and nothing of twinkle" test -z "$(grep twinkle "$tmp/tavo.files")"
if [ -x "$build/bin/twinkle" ]; then
  component twinkle
  check "the twinkle component is the program and its page" \
    test "$(tr '\n' ' ' <"$tmp/twinkle.files")" = "./$twinkle_dir/twinkle ./share/man/man6/twinkle.6.gz "
fi

[ "$fails" -eq 0 ]
