#!/bin/sh
# Every manual page given is clean: no message at all from mandoc's lint,
# style notes included, and no warning from man's own formatter.
#
# Usage: man_lint_test.sh PAGE...
status=0
for page in "$@"; do
  out=$(mandoc -Tlint -W all "$page" 2>&1)
  if [ -n "$out" ]; then echo "$out"; status=1; fi
  if command -v man >/dev/null; then
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    if [ -n "$out" ]; then echo "$page: $out"; status=1; fi
  fi
  [ "$status" -eq 0 ] && echo "ok   $page"
done
exit "$status"
