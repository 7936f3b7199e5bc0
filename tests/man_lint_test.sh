#!/bin/sh
# Every manual page given is clean: no message at all from mandoc's lint,
# style notes included, and no warning from man's own formatter. Each of
# its examples also stands apart: the command on a line of its own, as it
# renders by itself. An example whose paragraph macro is missing passes the
# lint, but runs into the text of the one before it.
#
# Usage: man_lint_test.sh PAGE...

# A page as plain text, wide enough that no line is folded.
render() { mandoc -Tascii -O width=400 "$@" | sed 's/.\x08//g'; }

# The command lines (.B ...) of a page's EXAMPLES section, one per line.
example_commands() {
  sed -n '/^\.SH EXAMPLES/,/^\.SH /{/^\.B /p}' "$1"
}

# The text of one line of roff, rendered on its own: its words as they
# show, with no indentation.
rendered_alone() {
  printf '.TH X 1\n.SH X\n%s\n' "$1" | render | sed -n '4p' | sed 's/^ *//'
}

# Whether every example of the page begins a rendered line and fills it.
examples_apart() {
  page=$1 ok=0
  lines=$(render "$page" | sed -n '/^EXAMPLES/,/^[A-Z]/p' | sed 's/^ *//')
  commands=$(example_commands "$page")
  [ -z "$commands" ] && return 0
  while IFS= read -r roff; do
    text=$(rendered_alone "$roff")
    if ! printf '%s\n' "$lines" | grep -qxF -- "$text"; then
      echo "$page: the example \"$text\" runs together with the text around it"
      ok=1
    fi
  done <<EOF
$commands
EOF
  return "$ok"
}

status=0
for page in "$@"; do
  failed=0
  out=$(mandoc -Tlint -W all "$page" 2>&1)
  if [ -n "$out" ]; then echo "$out"; failed=1; fi
  if command -v man >/dev/null; then
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    if [ -n "$out" ]; then echo "$page: $out"; failed=1; fi
  fi
  examples_apart "$page" || failed=1
  if [ "$failed" -eq 0 ]; then echo "ok   $page"; else status=1; fi
done
exit "$status"
