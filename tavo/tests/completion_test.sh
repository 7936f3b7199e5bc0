#!/usr/bin/env bash
# The bash completion against a copy of the built program whose data file
# has a codepage added: identifiers after "/" or "-" where options stand,
# the long options before the rest, file names elsewhere and behind "--".
#   completion_test.sh COMPLETION_FILE TAVO
set -u
completion=$(realpath "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$2" "$tmp/tavo"
cd "$tmp"
HOME=$tmp XDG_CONFIG_HOME='' ./tavo >/dev/null
printf '[Mac Cyrillic]\r\nCodePageId=mac,maccyr\r\nLowerCaseInt=1\r\nUpperCaseInt=2\r\n' >>tavo.ini
: >macbeth.txt
: >./-k.txt
# shellcheck source=/dev/null
source "$completion"
fails=0
# Each case: the words, the index of the word completed, what is offered.
expect() {
  local want=$1 cword=$2
  shift 2
  COMP_WORDS=("$@") COMP_CWORD=$cword COMPREPLY=()
  HOME=$tmp XDG_CONFIG_HOME='' _tavo
  local got="${COMPREPLY[*]}"
  if [ "$got" = "$want" ]; then echo "ok   ${*}"; else echo "FAIL ${*}: got [$got], want [$want]"; fails=$((fails + 1)); fi
}
expect "-mac -maccyr" 1 ./tavo -ma
expect "/k /koi8 /koi8r" 2 ./tavo /w /k
expect "-win -windows -win1251" 1 ./tavo -win
expect "--help" 1 ./tavo --h
expect "--detect" 1 ./tavo --d
expect "/k /koi8 /koi8r" 2 ./tavo --auto /k   # the destination of --auto
expect "macbeth.txt" 1 ./tavo mac
expect "macbeth.txt" 2 ./tavo -w mac
expect "" 2 ./tavo a.txt -ma    # behind a file name nothing is an option
expect "macbeth.txt" 3 ./tavo -w -d mac
expect "--each" 2 ./tavo --quiet --e     # long options combine
expect "-mac -maccyr" 3 ./tavo --each --quiet -ma
expect "/k /koi8 /koi8r" 3 ./tavo --each /w /k
expect "macbeth.txt" 4 ./tavo --each -w -d mac
expect "" 2 ./tavo -- --e              # behind "--" no option at all
expect "-k.txt" 2 ./tavo -- -k
expect "-k.txt" 3 ./tavo -w -- -k
expect "-k.txt" 4 ./tavo -w -d -- -k
expect "--strict" 1 ./tavo --st
expect "--force" 2 ./tavo --quiet --f
expect "-mac -maccyr" 3 ./tavo --strict -w -ma   # identifiers behind every flag
expect "-mac -maccyr" 2 ./tavo --force -ma
expect "/k /koi8 /koi8r" 3 ./tavo --auto --each /k
expect "- -k.txt" 3 ./tavo -w -d -         # a lone "-": standard input or output
expect "-k.txt" 3 ./tavo --each a.txt -    # never behind --each
expect "" 3 ./tavo --each a.txt -ma    # behind a file name nothing is an option
[ "$fails" -eq 0 ]
