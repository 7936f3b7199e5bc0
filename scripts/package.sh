#!/usr/bin/env bash
# Makes the release files in OUT (default build-pkg/):
#   tavo_<version>_<arch>.deb, vga-twinkle_<version>_<arch>.deb
#       from the Debian source package (scripts/package-source.sh, in
#       OUT/source, the tests run in the build), with Debian's hardening
#       flags; then lintian checks them and the source package, and must
#       find no error, warning or pedantic tag;
#   tavo-<version>-win64.zip
#       where MinGW-w64 is installed: tavo.exe cross-built in OUT/win64 and
#       stripped, the complete data file as tavo.ini beside it, TAVO.TXT
#       and LICENSE with CR LF line ends.
# The .deb and .zip files a former run left in OUT are removed first. Every
# build of the same tree makes the same bytes: the files carry the time of
# the latest entry of debian/changelog, and the build's folder is mapped
# away.
#   scripts/package.sh [OUT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build-pkg}")
# dpkg-buildflags maps the folder it runs in to "." in the debug paths.
cd "$root"
mkdir -p "$out"
rm -f "$out"/*.deb "$out"/*.zip
epoch=$(dpkg-parsechangelog -l debian/changelog -S Timestamp)
export SOURCE_DATE_EPOCH=$epoch

for tool in dpkg-buildpackage dh; do
  command -v "$tool" >/dev/null || {
    echo "package.sh: no $tool: install dpkg-dev and debhelper (scripts/setup.sh package)" >&2
    exit 1
  }
done
scripts/package-source.sh "$out"
# The binary packages of debian/control, without their -dbgsym.
for pkg in $(sed -n 's/^Package: //p' debian/control); do
  cp "$out"/source/"${pkg}"_*.deb "$out"
done
debs=("$out"/*.deb)
if command -v lintian >/dev/null; then
  # As root it warns that it runs as root; nothing else is left out. Info
  # and experimental tags are shown too: each one found has an override.
  lintian --pedantic --display-info --display-experimental --fail-on error,warning,pedantic "$out"/source/*.changes \
    2> >(grep -v '^running with root privileges' >&2)
  echo "lintian: no error, warning or pedantic tag"
else
  echo "lintian is not installed: the packages are not checked"
fi

triple=x86_64-w64-mingw32
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
version=${version%-*}
zip=$out/tavo-$version-win64.zip
if command -v "$triple-g++-posix" >/dev/null || command -v "$triple-g++" >/dev/null; then
  # The build path mapped away, so two builds anywhere give the same bytes.
  cmake --preset win64 -B "$out/win64" -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$root=." >/dev/null
  cmake --build "$out/win64"
  stage=$out/win64/zip
  rm -rf "$stage" && mkdir -p "$stage"
  "$triple-strip" -o "$stage/tavo.exe" "$out/win64/bin/tavo.exe"
  # Windows editors and `type` expect CR LF.
  sed 's/\r$//; s/$/\r/' doc/TAVO.TXT >"$stage/TAVO.TXT"
  sed 's/\r$//; s/$/\r/' LICENSE >"$stage/LICENSE"
  # The same bytes every time: no time stamp in tavo.exe (above), fixed
  # modes and times, the names in order, no extra fields (-X), and UTC, as
  # zip keeps local times.
  cp data/unicode.ini "$stage/tavo.ini"
  chmod 0644 "$stage/TAVO.TXT" "$stage/LICENSE" "$stage/tavo.ini" && chmod 0755 "$stage/tavo.exe"
  touch -d "@$epoch" "$stage"/*
  (cd "$stage" && TZ=UTC0 zip -qX "$zip" LICENSE TAVO.TXT tavo.exe tavo.ini)
else
  echo "no $triple-g++: no Windows zip"
  zip=
fi

echo "made in $out:"
for f in "${debs[@]}" $zip; do echo "  $(basename "$f")"; done
echo "and the source package, in $out/source"
