#!/usr/bin/env python3
"""Measures twinkle on a private Xvfb server: the CPU share of one core over
10 s of animation, then the glow period, timed from screenshots as the
rising edge of each tracked dot passes half brightness.

Usage: twinkle_measure.py TWINKLE [WIDTHxHEIGHT]
       twinkle_measure.py TWINKLE --terminal COLSxROWS

With --terminal, twinkle runs in a tmux pane of that size with 24-bit
colour, and only the CPU shares (its own and the tmux server's) are printed.

With a screen size, openbox runs on the server so the window goes full
screen at that size, as on a desktop; without one the window is the
640 x 480 that a full-screen request gives where no window manager runs.
"""
import os
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "twinkle", "tests"))
from xvfb import Xvfb  # noqa: E402

TWINKLE = sys.argv[1]
TERMINAL = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--terminal" else None
SCREEN = sys.argv[2] if len(sys.argv) > 2 and not TERMINAL else None
CPU_SECONDS = 10.0
GLOW_SECONDS = 12.0
HALF = 128
WINDOW = tuple(map(int, SCREEN.split("x"))) if SCREEN else (640, 480)


def cpu_seconds(pid):
    """User plus system CPU time of a process so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def tracked_dots(shot, count=12):
    """Pixels of dots spread over the picture, one pixel per dot."""
    width, height = WINDOW
    dots = []
    for y in range(0, height, 3):
        for x in range(0, width, 2):
            if shot.pixel(x, y) != (0, 0, 0) and all(abs(x - a) > 8 or abs(y - b) > 8 for a, b in dots):
                dots.append((x, y))
    return dots[::max(1, len(dots) // count)][:count]


def rising_crossings(samples):
    """Moments the level passes HALF on the way up, interpolated between samples."""
    out = []
    for (t0, v0), (t1, v1) in zip(samples, samples[1:]):
        if v0 < HALF <= v1 and v1 - v0 < 150:
            out.append(t0 + (t1 - t0) * (HALF - v0) / (v1 - v0))
    return out


def measure_cpu(server, proc):
    time.sleep(1.0)
    t0, own0, x0 = time.monotonic(), cpu_seconds(proc.pid), cpu_seconds(server.proc.pid)
    time.sleep(CPU_SECONDS)
    t1, own1, x1 = time.monotonic(), cpu_seconds(proc.pid), cpu_seconds(server.proc.pid)
    span = t1 - t0
    print(f"twinkle CPU: {100 * (own1 - own0) / span:.1f}% of one core over {span:.1f} s of animation "
          f"({own1 - own0:.2f} s CPU); the X server meanwhile: {100 * (x1 - x0) / span:.1f}%")


def measure_glow(server):
    first = server.screenshot()
    dots = tracked_dots(first)
    series = {dot: [] for dot in dots}
    end = time.monotonic() + GLOW_SECONDS
    shots = 0
    while time.monotonic() < end:
        before = time.monotonic()
        shot = server.screenshot()
        moment = (before + time.monotonic()) / 2
        shots += 1
        for dot in dots:
            series[dot].append((moment, shot.pixel(*dot)[0]))
    periods = []
    for samples in series.values():
        crossings = rising_crossings(samples)
        periods += [b - a for a, b in zip(crossings, crossings[1:])]
    if not periods:
        print("glow period: not measurable (no dot rose twice)")
        return
    print(f"glow period: {statistics.median(periods):.3f} s median over {len(periods)} cycles of "
          f"{len(dots)} dots ({shots} screenshots in {GLOW_SECONDS:.0f} s, "
          f"spread {min(periods):.3f}-{max(periods):.3f} s)")


def measure_terminal():
    import tempfile
    cols, rows = TERMINAL.split("x")
    socket = os.path.join(tempfile.mkdtemp(prefix="twinkle-cpu-"), "sock")
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TMUX")}
    env.update(LANG="C.UTF-8", TERM="xterm-256color")
    tmux = ["tmux", "-u", "-S", socket, "-f", "/dev/null"]
    subprocess.run(tmux + ["new-session", "-d", "-x", cols, "-y", rows, "-e", "COLORTERM=truecolor",
                           TWINKLE, "--terminal"], env=env, check=True, stdin=subprocess.DEVNULL)
    try:
        pane = int(subprocess.run(tmux + ["display", "-p", "#{pane_pid}"], env=env, check=True,
                                  capture_output=True, text=True).stdout)
        server = int(subprocess.run(tmux + ["display", "-p", "#{pid}"], env=env, check=True,
                                    capture_output=True, text=True).stdout)
        print(f"terminal {TERMINAL} (tmux, 24-bit colour)")
        time.sleep(1.0)
        t0, own0, s0 = time.monotonic(), cpu_seconds(pane), cpu_seconds(server)
        time.sleep(CPU_SECONDS)
        t1, own1, s1 = time.monotonic(), cpu_seconds(pane), cpu_seconds(server)
        span = t1 - t0
        print(f"twinkle CPU: {100 * (own1 - own0) / span:.1f}% of one core over {span:.1f} s of animation "
              f"({own1 - own0:.2f} s CPU); the tmux server meanwhile: {100 * (s1 - s0) / span:.1f}%")
    finally:
        subprocess.run(tmux + ["kill-server"], env=env, capture_output=True)


def main():
    if TERMINAL:
        measure_terminal()
        return
    with Xvfb(SCREEN or "800x600") as server:
        wm = None
        if SCREEN:
            wm = subprocess.Popen(["openbox", "--sm-disable"], env=server.env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1.0)
        print(f"screen {SCREEN or '800x600'}, window {WINDOW[0]}x{WINDOW[1]}")
        proc = subprocess.Popen([TWINKLE], env=server.env, stdin=subprocess.DEVNULL,
                                preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        try:
            server.window_of(proc.pid)
            measure_cpu(server, proc)
            measure_glow(server)
            server.run("xdotool", "key", "space")
            print(f"twinkle ended with status {proc.wait(timeout=10)} after a key press")
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if wm is not None:
                wm.terminate()
                wm.wait()


main()
