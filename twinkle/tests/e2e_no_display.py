#!/usr/bin/env python3
"""twinkle with no display: one line on standard error, nothing on standard
output, status 1, with no display at all, where SDL would fall back to its
invisible offscreen driver, and with Wayland asked for where no compositor
can be reached (whose library has a line of its own to say).

Usage: e2e_no_display.py TWINKLE
"""
import os
import subprocess
import unittest

from harness import main, programs

(TWINKLE,) = programs("TWINKLE")


class NoDisplay(unittest.TestCase):
    def test_one_line_on_standard_error_and_status_1(self):
        base = {k: v for k, v in os.environ.items()
                if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR")}
        for name, args, extra in (("no display", [], {}),
                                  ("offscreen driver", [], {"SDL_VIDEODRIVER": "offscreen"}),
                                  ("dummy driver", [], {"SDL_VIDEODRIVER": "dummy"}),
                                  ("Wayland without a runtime directory", [], {"SDL_VIDEODRIVER": "wayland"}),
                                  ("--terminal without a terminal", ["--terminal"], {})):
            with self.subTest(name):
                try:
                    r = subprocess.run([TWINKLE, *args], env=dict(base, **extra), stdin=subprocess.DEVNULL,
                                       capture_output=True, timeout=20)
                except subprocess.TimeoutExpired:
                    self.fail("still running after 20 s")
                lines = r.stderr.decode(errors="replace").splitlines()
                one_line = len(lines) == 1 and r.stderr.endswith(b"\n")
                self.assertTrue(r.returncode == 1 and r.stdout == b"" and one_line,
                                f"status {r.returncode}, stderr {r.stderr!r}")


if __name__ == "__main__":
    main()
