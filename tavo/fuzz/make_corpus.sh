#!/usr/bin/env bash
# Writes the seed corpus of the fuzz targets from the default data file,
# which a run of the built program creates, and the complete data file
# data/unicode.ini:
#   tavo/fuzz/make_corpus.sh [build/bin/tavo]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tavo=$(realpath "${1:-$here/../../build/bin/tavo}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$tavo" "$scratch/tavo"
(cd "$scratch" && ./tavo >/dev/null)
ini=$(cat "$scratch/tavo.ini"; printf x)
ini=${ini%x}
lf_ini=${ini//$'\r'/}
unicode=$(cat "$here/../../data/unicode.ini"; printf x)
unicode=${unicode%x}

reader="$here/corpus/fuzz_ini_reader"
run="$here/corpus/fuzz_run"
engine="$here/corpus/fuzz_engine"
rm -rf "$reader" "$run" "$engine"
mkdir -p "$reader" "$run" "$engine"

# The reader: the default file, the same with bare line feeds, keys in
# another order and case with both list forms, a cut file, a 0x1A.
printf '%s' "$ini" >"$reader/default"
printf '%s' "$lf_ini" >"$reader/default-lf"
printf '[Default]\n Source Code Page = T\nDESTINATIONCODEPAGE=d\n; a comment\n[X]\nuppercaseint=65,-1,,12x,256\ncodepageid = t , x,\nLowerCaseChar=a,sh,tsh,,\xff\n' >"$reader/variants"
printf '%s' "${ini:0:700}" >"$reader/cut"
printf '[default]\r\nSourceCodePage=w\r\nDestinationCodePage=d\r\n\x1a[Translit]\r\n' >"$reader/eof-mark"
printf '%s' "$unicode" >"$reader/unicode"

# Whole runs: <data file> 0x1E <words, 0x1F between> 0x1E <file a>.
rs=$'\x1e' us=$'\x1f'
win=$'\xd1\xfa\xe5\xf8\xfc \xe6\xe5 \xe5\xf9\xb8 \xfd\xf2\xe8\xf5 \xec\xff\xe3\xea\xe8\xf5.\r\n\xa8\xc6\n'
latin=$'Privet, mir! shch tsha yaytso YU Yu\r\nzhizn\nskhema'
printf '%s' "${rs}a${us}b${rs}${win}" >"$run/first-run-new-file"
printf '%s' "${ini}${rs}a${rs}${win}" >"$run/in-place-bytes"
printf '%s' "${ini}${rs}-t${us}-d${us}a${rs}${latin}" >"$run/in-place-sequences"
printf '%s' "${ini}${rs}-d${us}-t${us}a${us}b${rs}${win}" >"$run/bytes-to-sequences"
printf '%s' "${ini}${rs}-k${us}-w${us}a${us}a${rs}${win}" >"$run/same-name-twice"
printf '%s' "${ini}${rs}-?${rs}" >"$run/help"
printf '%s' "${ini}" >"$run/no-arguments"
printf '%s' "${ini}${rs}-x${us}-d${us}a${rs}x" >"$run/unknown-codepage"
printf '%s' "${ini}${rs}missing${us}b${rs}" >"$run/missing-source"
printf '%s' "${ini}${rs}--each${us}-w${us}-k${us}a${us}missing${us}a${rs}${win}" >"$run/each-with-a-failure"
printf '%s' "${ini}${rs}--quiet${us}--${us}a${us}b${rs}${win}" >"$run/quiet"
printf '%s' "${ini}${rs}--help${rs}" >"$run/long-help"
printf '[default]\nSourceCodePage=x\nDestinationCodePage=y\n[X]\nCodePageId=x\nLowerCaseChar=ab,c,\x80\nUpperCaseInt=200,1,0\n[Y]\nCodePageId=y\nLowerCaseChar=\x81\x82\x83\x84\x85\x86\x87,,q\nUpperCaseChar=\n%s-x%s-y%sa%sb%sab c\x80\x80\xc8\x01\n\n' \
  "$rs" "$us" "$us" "$us" "$rs" >"$run/own-codepages"
printf '%s' "${ini:0:500}${rs}a${us}b${rs}x" >"$run/wrong-data-file"
utf8=$'\xc2\xab\xd0\x92\xd0\xbe\xd1\x82\xc2\xbb \xe2\x80\x94 \xe2\x84\x965 \xe2\x95\x94\xe2\x95\x90\xc3\xa9\r\n'
printf '%s' "${unicode}${rs}-w${us}-8${us}a${us}b${rs}${win}"$'\xab\xbb\x96\x98' >"$run/unicode-1251-to-utf8"
printf '%s' "${unicode}${rs}-8${us}-d${us}a${rs}${utf8}"$'\xcc\x81\xef\xbb\xbf\xff' >"$run/unicode-utf8-to-866-in-place"
printf '%s' "${unicode}${rs}-t${us}-8${us}a${us}b${rs}${latin} \"-+|#" >"$run/unicode-translit-to-utf8"
printf '%s' "${unicode}${rs}--strict${us}-8${us}-k${us}a${us}b${rs}${utf8}" >"$run/unicode-strict"
printf '%s' "${unicode}${rs}--detect${us}a${us}b${rs}${win}" >"$run/detect"
printf '%s' "${unicode}${rs}--auto${us}-8${us}a${us}b${rs}${win}" >"$run/auto-into-utf8"
printf '%s' "${ini}${rs}--check${rs}" >"$run/check"

# The engine: <table>x6 <read size> <lacks> <text>, a table being a slot
# count and per slot a length and its bytes, <lacks> the flags of what the
# codepages lack and what they are (see fuzz_engine.cpp); the last two
# tables, the symbols, are empty here but in the UTF-8 seeds, and only the
# last seed lacks anything.
table() {
  printf "\\x$(printf %02x $#)"
  for e in "$@"; do
    printf "\\x$(printf %02x ${#e})"
    printf '%s' "$e"
  done
}
bytes() { for b in "$@"; do printf "\\x$b"; done; }
latin_lower=(a b v g d e zh z i y k l m n o p r s t u f kh ts ch sh tsh '' y '' e yu ya e)
latin_upper=(A B V G D E ZH Z I Y K L M N O P R S T U F KH TS CH SH TSH '' Y '' E YU YA E)
dos_lower=($(for b in a0 a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab ac ad ae af e0 e1 e2 e3 e4 e5 e6 e7 e8 e9 ea eb ec ed ee ef f1; do printf "\\x$b "; done))
dos_upper=($(for b in 80 81 82 83 84 85 86 87 88 89 8a 8b 8c 8d 8e 8f 90 91 92 93 94 95 96 97 98 99 9a 9b 9c 9d 9e 9f f0; do printf "\\x$b "; done))
dos() { local out=() e; for e in "$@"; do out+=("$(printf "$e")"); done; table "${out[@]}"; }
LC_ALL=C
{ table "${latin_lower[@]}"; table "${latin_upper[@]}"; dos "${dos_lower[@]}"; dos "${dos_upper[@]}"
  printf '\x00\x00\x10\x00%s' "$latin"; } >"$engine/translit-to-866"
{ table "${latin_lower[@]}"; table "${latin_upper[@]}"; dos "${dos_lower[@]}"; dos "${dos_upper[@]}"
  printf '\x00\x00\xff\x00'; for _ in 1 2 3 4 5 6 7 8 9 10; do printf '%s' "$latin"; done; } >"$engine/translit-to-866-long"
{ dos "${dos_lower[@]}"; dos "${dos_upper[@]}"; table "${latin_lower[@]}"; table "${latin_upper[@]}"
  printf '\x00\x00\x01\x00'; bytes a0 ef 20 e9 f1 0a 9e f0; } >"$engine/866-to-translit"
{ dos "${dos_lower[@]}"; dos "${dos_upper[@]}"; dos "${dos_upper[@]}"; dos "${dos_lower[@]}"
  printf '\x00\x00\x30\x00'; bytes a0 ef 20 e9 f1 0a 9e f0 00 41; } >"$engine/866-swap-case"
utf_lower=($(printf '%s' "абвгдежзийклмнопрстуфхцчшщъыьэюяё" | od -An -v -tx1 | tr -s ' \n' ' ' | sed 's/\([0-9a-f][0-9a-f]\) \([0-9a-f][0-9a-f]\)/\\x\1\\x\2/g'))
utf_upper=($(printf '%s' "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯЁ" | od -An -v -tx1 | tr -s ' \n' ' ' | sed 's/\([0-9a-f][0-9a-f]\) \([0-9a-f][0-9a-f]\)/\\x\1\\x\2/g'))
{ dos "${utf_lower[@]}"; dos "${utf_upper[@]}"; dos "${dos_lower[@]}"; dos "${dos_upper[@]}"
  dos '\xc2\xab' '\xc2\xbb' '\xe2\x80\x94' '"' '\xe2\x95\x94'; dos '"' '"' '-' '"' '+'
  printf '\x40\x00'; printf '%s' "$utf8"; } >"$engine/utf8-to-866-with-symbols"
{ dos "${utf_lower[@]}"; dos "${utf_upper[@]}"; dos "${dos_lower[@]}"; dos "${dos_upper[@]}"
  dos '\xc2\xab' '\xc2\xbb' '\xe2\x80\x94' '"' '\xe2\x95\x94'; dos '"' '"' '-' '"' '+'
  printf '\xff\x00'; for _ in 1 2 3 4 5 6 7 8 9 10; do printf '%s' "$utf8"; printf "${utf_lower[*]}"; done; } >"$engine/utf8-to-866-long"
# UTF-8, with an unknown character ?, a stand-in for the dash, and two
# fallbacks (é to ", a combining accent to nothing).
{ dos "${utf_lower[@]}"; dos "${utf_upper[@]}"; dos "${dos_lower[@]}"; dos "${dos_upper[@]}"
  dos '\xc2\xab' '\xe2\x80\x94'; dos '"'
  printf '\x40\x1d'; table '?'; table '' '-'; printf '\x02\x00\x01\x02\x00'
  printf '%s' "$utf8"; bytes cc 81 ef bb bf ff c0 af f0 9f 98 80; } >"$engine/utf8-lacking-into-866"
