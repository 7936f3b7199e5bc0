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
import subprocess

from harness import WAIT_TIMEOUT, OnXvfb, eventually, finish, main, programs, running
from scatter_ref import picture_rect, spots, steps_matching

TWINKLE, X_WATCH = programs("TWINKLE", "X_WATCH")
SETTLE = 0.6  # seconds from the window's first showing to the first look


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


class Exact(OnXvfb):
    """A class of cases that look at the window pixel by pixel."""

    def assert_exact(self, run):
        """Every spot of one of the run's SEEDs in place at its level, and nothing else lit, once
        twinkle has drawn the window at its size (a loaded machine may take a while to)."""
        looks = []

        def exact():
            where = geometry(self.server, run.window)
            shot = self.server.screenshot()
            results = {seed: mismatches(shot, where, seed) for seed in run.seeds}
            looks[:] = [where, results]
            return any(not wrong for wrong in results.values())

        eventually(exact, WAIT_TIMEOUT)
        where, results = looks
        good = [seed for seed, wrong in results.items() if not wrong]
        worst = min(results.values(), key=len)
        self.assertTrue(good, f"window {where}, no SEED of {run.seeds} matches; e.g. {len(worst)} faults: "
                              f"{worst[:3]}")

    def assert_pointer_stays(self, at, end_with, ends_at=None):
        """The pointer, left at `at` before the start, is there (or at `ends_at`) when the run ends."""
        self.move_pointer(*at)
        with running(self.server, TWINKLE, settle=SETTLE) as run:
            self.assertIsNone(run.proc.poll(), "runs until the input")
            end_with()
            finish(self, run)
        want = ends_at or at
        got = self.pointer()
        self.assertTrue(abs(got[0] - want[0]) <= 2 and abs(got[1] - want[1]) <= 2,
                        f"the pointer ends at {got}, where it was left ({want})")

    def key(self):
        self.xdotool("key", "a")


class NoWindowManager(Exact):
    """No window manager: the window is what SDL lays the picture out for."""

    def test_every_spot_in_place_at_the_start_and_after_resizes(self):
        with running(self.server, TWINKLE, settle=SETTLE) as run:
            self.assertEqual(geometry(self.server, run.window), (0, 0, 800, 600),
                             "the window covers the screen")
            for size in (None, ("700", "400"), ("500", "560")):
                with self.subTest(resized_to=size):
                    if size:
                        self.xdotool("windowsize", str(run.window), *size)
                        eventually(lambda: geometry(self.server, run.window)[2:] == tuple(map(int, size)))
                    self.assert_exact(run)
            self.key()
            finish(self, run)

    def test_the_pointer_ends_where_it_was_left(self):
        self.assert_pointer_stays((200, 150), self.key)

    def test_a_button_held_at_the_start_ends_the_run_after_its_first_step(self):
        self.move_pointer(300, 200)
        self.xdotool("mousedown", "1")
        try:
            # A button missed at the start would leave the run going: finish()
            # would wait for its end in vain.
            with running(self.server, TWINKLE, wait_for_window=False) as run:
                finish(self, run)
        finally:
            self.xdotool("mouseup", "1")


class Openbox(Exact):
    """openbox: full screen from the first frame, exact, the pointer left alone."""

    SCREEN = "1024x600"
    WINDOW_MANAGER = True

    def test_full_screen_from_the_first_window_with_every_spot_in_place(self):
        # The watch ends once the picture is whole: what it printed by then
        # is every window the screen showed until then.
        watch = subprocess.Popen([X_WATCH], env=self.server.env, stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, text=True)
        with watch:
            self.assertEqual(watch.stdout.readline().strip(), "ready", "watching the screen")
            with running(self.server, TWINKLE, settle=SETTLE) as run:
                self.assert_exact(run)
                seen = watch.communicate(timeout=WAIT_TIMEOUT)[0].split("\n")
                shown = [line for line in seen if line]
                self.assertTrue(bool(shown) and all(line.endswith(" 1024x600") for line in shown),
                                f"every window that appears is full screen ({shown})")
                self.key()
                finish(self, run)

    def test_the_pointer_ends_where_it_was_left(self):
        with self.subTest("key"):
            self.assert_pointer_stays((200, 150), self.key)
        with self.subTest("motion right and down"):
            self.assert_pointer_stays((900, 500), lambda: self.move_pointer(990, 590), ends_at=(990, 590))


if __name__ == "__main__":
    main()
