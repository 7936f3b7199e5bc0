#!/usr/bin/env bash
# Writes the seed corpus of the fuzz targets from the default data file,
# which a run of the built program creates:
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

reader="$here/corpus/fuzz_ini_reader"
run="$here/corpus/fuzz_run"
rm -rf "$reader" "$run"
mkdir -p "$reader" "$run"

# The reader: the default file, the same with bare line feeds, keys in
# another order and case with both list forms, a cut file, a 0x1A.
printf '%s' "$ini" >"$reader/default"
printf '%s' "$lf_ini" >"$reader/default-lf"
printf '[Default]\n Source Code Page = T\nDESTINATIONCODEPAGE=d\n; a comment\n[X]\nuppercaseint=65,-1,,12x,256\ncodepageid = t , x,\nLowerCaseChar=a,sh,tsh,,\xff\n' >"$reader/variants"
printf '%s' "${ini:0:700}" >"$reader/cut"
printf '[default]\r\nSourceCodePage=w\r\nDestinationCodePage=d\r\n\x1a[Translit]\r\n' >"$reader/eof-mark"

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
printf '[default]\nSourceCodePage=x\nDestinationCodePage=y\n[X]\nCodePageId=x\nLowerCaseChar=ab,c,\x80\nUpperCaseInt=200,1,0\n[Y]\nCodePageId=y\nLowerCaseChar=\x81\x82\x83\x84\x85\x86\x87,,q\nUpperCaseChar=\n%s-x%s-y%sa%sb%sab c\x80\x80\xc8\x01\n\n' \
  "$rs" "$us" "$us" "$us" "$rs" >"$run/own-codepages"
printf '%s' "${ini:0:500}${rs}a${us}b${rs}x" >"$run/wrong-data-file"
