#!/usr/bin/env python3
"""twinkle's window, pixel by pixel, on a private Xvfb server: with no window
manager, after a resize and full screen under openbox, each of the 376 spots
of the run's SEED lies where the scatter puts it once scaled into the
window's largest 4:3 rectangle, centred, every spot of a colour at that
colour's level on the ramp, and nothing else is lit. Also: the window is
full screen from its first appearance under openbox (no decorated window
first); the pointer is where the user left it when the run ends; a button
held at the start ends the run after the first step.

Usage: e2e_window_exact.py TWINKLE X_WATCH
"""
import signal
import subprocess
import sys
import time

from scatter_ref import picture_rect, seeds_between, spots, steps_matching, ticks_now
from xvfb import Xvfb

TWINKLE, X_WATCH = sys.argv[1], sys.argv[2]
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def start(server):
    first = ticks_now()
    proc = subprocess.Popen([TWINKLE], env=server.env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    window = server.window_of(proc.pid)
    seeds = seeds_between(first, ticks_now())
    time.sleep(0.6)
    return proc, window, seeds


def finish(proc, name):
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    out, err = proc.communicate()
    check(proc.returncode == 0 and out == b"" and err == b"", f"{name}: status {proc.returncode}, "
          f"printed {out + err!r}")


def geometry(server, window):
    """x, y, width, height of a window on the screen."""
    out = server.run("xdotool", "getwindowgeometry", "--shell", str(window))
    values = dict(line.split("=") for line in out.split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def mismatches(shot, where, seed):
    """What differs between the window and the picture of `seed`: each of the
    64,000 pixels read at the middle of its scaled place, and every pixel of
    the bars beside or above and below the picture."""
    wx, wy, ww, wh = where
    rx, ry, rw, rh = picture_rect(ww, wh)
    lit = spots(seed)
    greys = {}
    wrong = []
    for y in range(200):
        sy = wy + ry + (2 * y + 1) * rh // 400
        for x in range(320):
            r, g, b = shot.pixel(wx + rx + (2 * x + 1) * rw // 640, sy)
            colour = lit.get(y * 320 + x)
            if colour is None:
                if (r, g, b) != (0, 0, 0):
                    wrong.append(f"lit at {x},{y} where no spot is")
            elif not r == g == b or greys.setdefault(colour, r) != r:
                wrong.append(f"spot {x},{y} of colour {colour:#x} shows {(r, g, b)}")
    if not wrong and not steps_matching(greys):
        wrong.append("the spots' greys are no step of the ramp")
    for y in range(wh):
        for x in list(range(rx)) + list(range(rx + rw, ww)) if ry <= y < ry + rh else range(ww):
            if shot.pixel(wx + x, wy + y) != (0, 0, 0):
                wrong.append(f"lit at {x},{y} outside the picture")
                break
    return wrong


def exact(server, window, seeds, name):
    where = geometry(server, window)
    shot = server.screenshot()
    results = {seed: mismatches(shot, where, seed) for seed in seeds}
    good = [seed for seed, wrong in results.items() if not wrong]
    rect = picture_rect(*where[2:])
    if good:
        check(True, f"{name}: window {where[2]}x{where[3]}, picture {rect[2]}x{rect[3]} at {rect[0]},{rect[1]}, "
              f"all {len(spots(good[0]))} spots of SEED {good[0]} in place at their levels")
    else:
        worst = min(results.values(), key=len)
        check(False, f"{name}: window {where}, no SEED of {seeds} matches; e.g. {len(worst)} faults: {worst[:3]}")


def pointer(server):
    values = dict(f.split(":") for f in server.run("xdotool", "getmouselocation").split()[:2])
    return int(values["x"]), int(values["y"])


def pointer_stays(server, name, at, end_with, ends_at=None):
    server.run("xdotool", "mousemove", str(at[0]), str(at[1]))
    proc, window, seeds = start(server)
    end_with()
    finish(proc, name)
    want = ends_at or at
    got = pointer(server)
    check(abs(got[0] - want[0]) <= 2 and abs(got[1] - want[1]) <= 2,
          f"{name}: the pointer ends at {got}, where it was left ({want})")


def key(server):
    return lambda: server.run("xdotool", "key", "a")


def openbox(server):
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=server.env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    return wm


# No window manager: the window is what SDL lays the picture out for.
with Xvfb("800x600") as server:
    proc, window, seeds = start(server)
    check(geometry(server, window) == (0, 0, 800, 600), "no window manager: the window covers the screen")
    exact(server, window, seeds, "no window manager")
    server.run("xdotool", "windowsize", str(window), "700", "400")
    time.sleep(0.6)
    exact(server, window, seeds, "after a resize to 700x400")
    server.run("xdotool", "windowsize", str(window), "500", "560")
    time.sleep(0.6)
    exact(server, window, seeds, "after a resize to 500x560")
    server.run("xdotool", "key", "a")
    finish(proc, "no window manager, key a")

    pointer_stays(server, "no window manager, key", (200, 150), key(server))

    # A button already down at the start ends the run after its first step.
    server.run("xdotool", "mousemove", "300", "200")
    server.run("xdotool", "mousedown", "1")
    started = time.monotonic()
    proc = subprocess.Popen([TWINKLE], env=server.env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    finish(proc, "button held at the start")
    took = time.monotonic() - started
    check(took < 2.0, f"button held at the start: the run ends {took:.2f} s after its start")
    server.run("xdotool", "mouseup", "1")

# openbox: full screen from the first frame, exact, the pointer left alone.
with Xvfb("1024x600") as server:
    wm = openbox(server)
    try:
        watch = subprocess.Popen([X_WATCH, "2.5"], env=server.env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, text=True)
        check(watch.stdout.readline().strip() == "ready", "openbox: watching the screen")
        proc, window, seeds = start(server)
        seen = watch.communicate(timeout=10)[0].split("\n")
        shown = [line for line in seen if line]
        check(bool(shown) and all(line.endswith(" 1024x600") for line in shown),
              f"openbox: every window that appears is full screen ({shown})")
        exact(server, window, seeds, "openbox full screen")
        server.run("xdotool", "key", "a")
        finish(proc, "openbox, key a")
        pointer_stays(server, "openbox, key", (200, 150), key(server))
        pointer_stays(server, "openbox, motion right and down", (900, 500),
                      lambda: server.run("xdotool", "mousemove", "990", "590"), ends_at=(990, 590))
    finally:
        wm.terminate()
        wm.wait()

print("twinkle window e2e:", "all passed" if not failures else f"{len(failures)} failed", flush=True)
sys.exit(1 if failures else 0)
