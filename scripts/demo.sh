#!/usr/bin/env bash
# The main job: a real recoding of the bundled Windows 1251 sample into
# DOS 866 with the default data file, which the first run creates.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
demo="$root/$build/demo"
rm -rf "$demo" && mkdir -p "$demo"
cp "$root/$build/bin/tavo" "$demo/tavo"
cp "$root/samples/chekhov-1251.txt" "$demo/chekhov.txt"

echo "\$ tavo chekhov.txt chekhov.dos      (Windows 1251 to DOS 866, the default)"
(cd "$demo" && ./tavo chekhov.txt chekhov.dos)
echo
echo "Created the default data file: $demo/tavo.ini ($(wc -c <"$demo/tavo.ini") bytes)"
echo
echo "\$ tavo -d -k chekhov.dos chekhov.koi (DOS 866 to KOI8-R)"
(cd "$demo" && ./tavo -d -k chekhov.dos chekhov.koi)
echo
echo "\$ tavo -k -t chekhov.koi chekhov.lat (KOI8-R to the Latin transliteration)"
(cd "$demo" && ./tavo -k -t chekhov.koi chekhov.lat)
echo
echo "\$ tavo -t -w chekhov.lat chekhov.back (the transliteration read back, longest letters first)"
(cd "$demo" && ./tavo -t -w chekhov.lat chekhov.back)
echo
echo "The DOS 866 result, shown through iconv:"
iconv -f cp866 -t utf-8 "$demo/chekhov.dos" | head -n 8
echo "..."
echo
echo "The transliteration:"
head -n 8 "$demo/chekhov.lat"
echo "..."
echo
echo "Read back into Windows 1251, shown through iconv: letters that share a"
echo "spelling come back as the first of them (y reads as й, never ы), and the"
echo "soft sign, which the transliteration drops, stays dropped:"
iconv -f cp1251 -t utf-8 "$demo/chekhov.back" | head -n 8
echo "..."
