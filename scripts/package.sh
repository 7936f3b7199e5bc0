#!/usr/bin/env bash
# Makes the release files in OUT (default build-pkg/):
#   tavo_<version>_<arch>.deb, twinkle_<version>_<arch>.deb
#       from one cpack run on a build with Debian's hardening flags
#       (dpkg-buildflags, hardening=+all), then checked by lintian, which
#       must find no error and no warning;
#   tavo-<version>-win64.zip
#       where MinGW-w64 is installed: tavo.exe cross-built and stripped,
#       TAVO.TXT and LICENSE with CR LF line ends.
# The builds go to OUT/native and OUT/win64; the .deb and .zip files a
# former run left in OUT are removed first.
#   scripts/package.sh [OUT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build-pkg}")
# dpkg-buildflags maps the folder it runs in to "." in the debug paths.
cd "$root"
mkdir -p "$out"
rm -f "$out"/*.deb "$out"/*.zip

# The deb preset takes its flags from CPPFLAGS, CXXFLAGS and LDFLAGS, given
# to that configuration alone.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags=$(dpkg-buildflags --get CXXFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)
CPPFLAGS=$cppflags CXXFLAGS=$cxxflags LDFLAGS=$ldflags cmake --preset deb -B "$out/native" >/dev/null
cmake --build "$out/native"
cpack --config "$out/native/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log"
  exit 1
}
debs=("$out"/*.deb)
if command -v lintian >/dev/null; then
  # As root it warns that it runs as root; nothing else is left out.
  lintian --fail-on error,warning "${debs[@]}" 2> >(grep -v '^running with root privileges' >&2)
  echo "lintian: no error, no warning"
else
  echo "lintian is not installed: the packages are not checked"
fi

triple=x86_64-w64-mingw32
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$out/native/CPackConfig.cmake")
zip=$out/tavo-$version-win64.zip
if command -v "$triple-g++-posix" >/dev/null || command -v "$triple-g++" >/dev/null; then
  cmake --preset win64 -B "$out/win64" >/dev/null
  cmake --build "$out/win64"
  stage=$out/win64/zip
  rm -rf "$stage" && mkdir -p "$stage"
  "$triple-strip" -o "$stage/tavo.exe" "$out/win64/bin/tavo.exe"
  # Windows editors and `type` expect CR LF.
  sed 's/\r$//; s/$/\r/' doc/TAVO.TXT >"$stage/TAVO.TXT"
  sed 's/\r$//; s/$/\r/' LICENSE >"$stage/LICENSE"
  (cd "$stage" && zip -qX "$zip" tavo.exe TAVO.TXT LICENSE)
else
  echo "no $triple-g++: no Windows zip"
  zip=
fi

echo "made in $out:"
for f in "${debs[@]}" $zip; do echo "  $(basename "$f")"; done
