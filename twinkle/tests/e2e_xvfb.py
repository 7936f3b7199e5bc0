#!/usr/bin/env python3
"""twinkle end to end: the real program in a real SDL2 window on a private
Xvfb server. It must show grey dots on black that change, end within a
second with status 0 on each way out (a key, a key without a character,
Shift alone, each mouse button, motion to the right, the window's close
request, Ctrl-C), ignore motion only up and to the left, and fill the screen
in 4:3 under a window manager.

Usage: e2e_xvfb.py TWINKLE X_CLOSE
"""
import signal
import subprocess
import sys
import time

from xvfb import Xvfb

TWINKLE, X_CLOSE = sys.argv[1], sys.argv[2]
EXIT_WITHIN = 1.0    # seconds, what a user must see
EXIT_TIMEOUT = 5.0   # seconds, generous for a loaded machine
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def picture(server, width=640, height=480):
    """The colours in the top left of the window, which covers the screen,
    how many pixels there are not black, and the pixels themselves."""
    shot = server.screenshot()
    colours = shot.colours(width, height)
    return set(colours), sum(n for rgb, n in colours.items() if rgb != (0, 0, 0)), shot.data


def start(server):
    # SIGINT at its default, as from an interactive terminal, whatever this
    # script inherited.
    proc = subprocess.Popen([TWINKLE], env=server.env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    window = server.window_of(proc.pid)
    time.sleep(0.5)
    return proc, window


def finish(proc, name, started):
    try:
        proc.wait(timeout=EXIT_TIMEOUT)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        check(False, f"{name}: ends (still running after {EXIT_TIMEOUT} s)")
        return
    took = time.monotonic() - started
    out, err = proc.communicate()
    check(proc.returncode == 0, f"{name}: status {proc.returncode}")
    check(took <= EXIT_WITHIN, f"{name}: ended {took:.3f} s after the input")
    check(out == b"" and err == b"", f"{name}: printed nothing ({out!r} {err!r})")


def shows_grey_dots(server):
    first, lit, first_pixels = picture(server)
    check(all(r == g == b for r, g, b in first), "window shows only greys")
    check((0, 0, 0) in first and 500 < lit < 20000, f"window is black with dots ({lit} lit pixels)")
    check(len(first) > 20, f"dots glow at many levels ({len(first)} colours)")
    time.sleep(0.3)
    _, _, second_pixels = picture(server)
    check(first_pixels != second_pixels, "the picture changes over time")


def ends_on(server, name, action, look=False):
    proc, window = start(server)
    if look:
        shows_grey_dots(server)
    check(proc.poll() is None, f"{name}: runs until the input")
    started = action(proc, window) or time.monotonic()
    finish(proc, name, started)


def act(*command):
    """An input given by an X client; its moment is when the client starts."""
    def action(proc, window):
        started = time.monotonic()
        server.run(*command)
        return started
    return action


def motion_left_then_right(proc, window):
    server.run("xdotool", "mousemove_relative", "--", "-40", "-30")
    time.sleep(0.7)
    check(proc.poll() is None, "motion: up and to the left from the start goes unnoticed")
    started = time.monotonic()
    server.run("xdotool", "mousemove_relative", "--", "3", "0")
    return started


def close_window(proc, window):
    return act(X_CLOSE, str(window))(proc, window)


with Xvfb() as server:
    ends_on(server, "key a", act("xdotool", "key", "a"), look=True)
    ends_on(server, "arrow key", act("xdotool", "key", "Up"))
    ends_on(server, "Shift alone", act("xdotool", "key", "shift"))
    ends_on(server, "left button", act("xdotool", "click", "1"))
    ends_on(server, "middle button", act("xdotool", "click", "2"))
    ends_on(server, "right button", act("xdotool", "click", "3"))
    ends_on(server, "motion right", motion_left_then_right)
    ends_on(server, "window close", close_window)
    ends_on(server, "Ctrl-C", lambda proc, window: proc.send_signal(signal.SIGINT))

# Under a window manager the window covers the whole screen and the 4:3
# picture is centred in it; going full screen must not count as motion.
with Xvfb("1024x600") as server:
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=server.env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(1.0)
        server.run("xdotool", "mousemove", "900", "500")
        proc, window = start(server)
        time.sleep(1.0)
        check(proc.poll() is None, "full screen: going full screen is no motion")
        geometry = server.run("xdotool", "getwindowgeometry", str(window))
        check("Geometry: 1024x600" in geometry, "full screen: the window covers the screen")
        shot = server.screenshot()
        lit = [x for y in range(0, 600, 2) for x in range(1024) if shot.pixel(x, y) != (0, 0, 0)]
        check(bool(lit) and min(lit) >= 112 and max(lit) < 912,
              f"full screen: the picture keeps 4:3 in columns 112-911 (dots in {min(lit, default=-1)}-"
              f"{max(lit, default=-1)})")
        finish_started = act("xdotool", "key", "a")(proc, window)
        finish(proc, "full screen, key a", finish_started)
    finally:
        wm.terminate()
        wm.wait()

print("twinkle e2e:", "all passed" if not failures else f"{len(failures)} failed", flush=True)
sys.exit(1 if failures else 0)
