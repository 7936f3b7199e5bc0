#!/usr/bin/env bash
# Installs the Debian packages that a target of build.sh needs and that are
# not there yet: those of the target's sections of packages.txt. apt runs
# quietly, one line here per step; each step's whole output goes to
# LOG_DIR/setup.log, which is shown only when the step fails.
#   scripts/setup.sh demo|build|test|asan|fuzz|package|bench [LOG_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
target=${1:?usage: setup.sh TARGET [LOG_DIR]}
log_dir=${2:-build}
case "$target" in
  demo|build) sections=(build) ;;
  package) sections=(build package) ;;
  test|asan|fuzz) sections=(build package test) ;;
  bench) sections=(bench) ;;
  *) echo "setup.sh: no target $target" >&2; exit 2 ;;
esac

wanted=()
section=
while read -r line; do
  case "$line" in
    ''|'#'*) continue ;;
    '['*']') section=${line#[}; section=${section%]}; continue ;;
  esac
  for s in "${sections[@]}"; do
    [ "$s" = "$section" ] && wanted+=("$line")
  done
done <"$here/packages.txt"

missing=()
for pkg in $(printf '%s\n' "${wanted[@]}" | sort -u); do
  dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null | grep -qx installed || missing+=("$pkg")
done
[ ${#missing[@]} -gt 0 ] || exit 0

mkdir -p "$log_dir"
log=$(cd "$log_dir" && pwd)/setup.log
: >"$log"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
step() {
  local what=$1
  shift
  echo "setup: $what (log: $log)"
  echo "### $*" >>"$log"
  if ! "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive "$@" </dev/null >>"$log" 2>&1; then
    echo "setup: failed: $what; its output:" >&2
    cat "$log" >&2
    exit 1
  fi
}
step "updating the package lists" apt-get update -q
step "installing ${missing[*]}" apt-get install -y -q --no-install-recommends \
  -o Dpkg::Use-Pty=0 "${missing[@]}"
