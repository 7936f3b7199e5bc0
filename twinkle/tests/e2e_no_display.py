#!/usr/bin/env python3
"""twinkle with no display: one line on standard error, nothing on standard
output, status 1, with no display at all, where SDL would fall back to its
invisible offscreen driver, and with Wayland asked for where no compositor
can be reached (whose library has a line of its own to say).

Usage: e2e_no_display.py TWINKLE
"""
import os
import subprocess
import sys

TWINKLE = sys.argv[1]
failures = 0
base = {k: v for k, v in os.environ.items()
        if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR")}
for name, extra in (("no display", {}), ("offscreen driver", {"SDL_VIDEODRIVER": "offscreen"}),
                    ("dummy driver", {"SDL_VIDEODRIVER": "dummy"}),
                    ("Wayland without a runtime directory", {"SDL_VIDEODRIVER": "wayland"}),
                    ("--terminal without a terminal", {"TWINKLE_ARGS": "--terminal"})):
    try:
        args = extra.pop("TWINKLE_ARGS", "").split()
        r = subprocess.run([TWINKLE] + args, env=dict(base, **extra), stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=20)
    except subprocess.TimeoutExpired:
        print(f"FAIL {name}: still running after 20 s")
        failures += 1
        continue
    lines = r.stderr.decode(errors="replace").splitlines()
    ok = r.returncode == 1 and r.stdout == b"" and len(lines) == 1 and r.stderr.endswith(b"\n")
    print(("ok   " if ok else "FAIL ") + f"{name}: status {r.returncode}, stderr {r.stderr!r}")
    failures += not ok
sys.exit(1 if failures else 0)
