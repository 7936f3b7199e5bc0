#!/usr/bin/env bash
# Builds the release files twice from copies of the tree (the files git
# tracks, as they are now) and checks that both builds made the same bytes:
# the .debs, the Windows zip, the orig and debian tarballs and the .dsc.
# The two builds differ in all a build must not depend on: the folder (and
# its depth), the umask (022, then 077, for the copy and the build alike),
# the time zone (UTC, then UTC+14) and the time (one after the other). The
# tests are left out (nocheck): they change nothing that is built.
#   scripts/check-reproducible.sh [OUT]    (default build-repro/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build-repro}")
rm -rf "$out"
mkdir -p "$out"

# build NAME FOLDER UMASK TZ: a copy of the tree in FOLDER, built into NAME.
build() {
  local name=$1 tree=$2 mask=$3 zone=$4
  (
    umask "$mask"
    mkdir -p "$tree"
    git -C "$root" ls-files -z | (cd "$root" && tar --null --no-recursion -T - -cf -) | tar -x -C "$tree"
    git -C "$tree" init -q && git -C "$tree" add -A
    cd "$tree"
    TZ=$zone DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" scripts/package.sh "$out/$name" \
      >"$out/$name.log" 2>&1 || { tail -n 40 "$out/$name.log"; exit 1; }
  )
  echo "built $name: in $tree, umask $mask, TZ=$zone"
}
build first "$out/tree" 022 UTC0
build second "$out/another/folder/deeper/tavo" 077 Pacific/Kiritimati

made=0 same=0
while IFS= read -r -d '' file; do
  made=$((made + 1))
  if cmp -s "$out/first/$file" "$out/second/$file"; then
    same=$((same + 1))
    echo "same    $file  $(sha256sum <"$out/first/$file" | cut -c1-16)"
  else
    echo "DIFFERS $file"
  fi
done < <(cd "$out/first" && find . -maxdepth 2 -type f \
  \( -name '*.deb' -o -name '*.zip' -o -name '*.tar.xz' -o -name '*.dsc' \) -printf '%P\0' | sort -z)
echo "$same of $made files the same"
[ "$made" -gt 0 ] && [ "$same" -eq "$made" ]
