#!/usr/bin/env bash
# Makes the Debian source package of the tree and builds the binary packages
# from it, in OUT/source:
#   <source>_<upstream>.orig.tar.xz   the tree's files less debian/: those git
#                                     tracks (but __pycache__), as they are
#                                     in the tree now
#   <source>_<version>.debian.tar.xz, .dsc
#   the .debs (with their -dbgsym), .buildinfo, .changes
# The build runs in OUT/source/<source>-<upstream>, unpacked from the orig
# tarball with debian/ beside it, so what it needs and the source package
# lacks fails it. The tarball's files carry the time of the latest changelog
# entry, the time dpkg-buildpackage gives the build (SOURCE_DATE_EPOCH), so
# the same tree makes the same tarball. Unpacked for the build they take
# the time of the unpacking, as a checkout does: a changelog entry dated
# ahead of the clock would otherwise give the build sources newer than what
# it makes (make's clock skew, rebuilds at random) until that time has
# passed. dpkg-source and dpkg-deb clamp every time to SOURCE_DATE_EPOCH,
# so the packages' bytes do not change. DEB_BUILD_OPTIONS=nocheck skips the
# tests and their build dependencies (the nocheck build profile).
#   scripts/package-source.sh OUT
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:?usage: package-source.sh OUT}")/source
field() { dpkg-parsechangelog -l "$root/debian/changelog" -S "$1"; }
source=$(field Source)
version=$(field Version)
upstream=${version%-*}
epoch=$(field Timestamp)

# NUL-separated and sorted, so the tarball lists them in one order. Python's
# compiled files are left out even where git tracks them: the tests rewrite
# them when the sources' times differ from those they record (as in every
# fresh clone), and one replaced while tar reads it fails the tarball.
tree_files() {
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$root" ls-files -z
  else
    (cd "$root" && find . -type f ! -path './.git/*' ! -path './build*' ! -path './obj-*' -printf '%P\0')
  fi | grep -zv '/__pycache__/' | LC_ALL=C sort -z
}
tar_files() {
  tar -C "$root" --create --format=gnu --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
    --mode=a+rX,u+w,go-w "$@" --no-recursion --null --files-from=-
}

# The folders unpacked go into the debian tarball with their modes.
umask 022
rm -rf "$out"
tree=$out/$source-$upstream
mkdir -p "$tree"
orig=$out/${source}_$upstream.orig.tar.xz
tree_files | grep -zv '^debian/' | tar_files --transform="s,^,$source-$upstream/," | xz -6 -T1 >"$orig"
tar -x --touch -f "$orig" -C "$out"
tree_files | grep -z '^debian/' | tar_files | tar -x --touch -C "$tree"

profiles=()
case " ${DEB_BUILD_OPTIONS:-} " in
  *" nocheck "*) [ -n "${DEB_BUILD_PROFILES:-}" ] || profiles=(-Pnocheck) ;;
esac
(cd "$tree" && dpkg-buildpackage -us -uc "${profiles[@]}") >"$out/build.log" 2>&1 || {
  tail -n 100 "$out/build.log"
  echo "package-source.sh: dpkg-buildpackage failed; its whole output: $out/build.log" >&2
  exit 1
}
