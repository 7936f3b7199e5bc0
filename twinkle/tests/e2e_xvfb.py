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
import time

from harness import OnXvfb, eventually, finish, main, programs, running

TWINKLE, X_CLOSE = programs("TWINKLE", "X_CLOSE")
EXIT_WITHIN = 1.0    # seconds, what a user must see


def picture(server, width=640, height=480):
    """The colours in the top left of the window, which covers the screen,
    how many pixels there are not black, and the pixels themselves."""
    shot = server.screenshot()
    colours = shot.colours(width, height)
    return set(colours), sum(n for rgb, n in colours.items() if rgb != (0, 0, 0)), shot.data


class Window(OnXvfb):
    def test_shows_grey_dots_on_black_that_change(self):
        with running(self.server, TWINKLE) as run:
            first, lit, first_pixels = picture(self.server)
            self.assertTrue(all(r == g == b for r, g, b in first), "window shows only greys")
            self.assertTrue((0, 0, 0) in first and 500 < lit < 20000,
                            f"window is black with dots ({lit} lit pixels)")
            self.assertGreater(len(first), 20, "dots glow at many levels")
            time.sleep(0.3)
            _, _, second_pixels = picture(self.server)
            self.assertNotEqual(first_pixels, second_pixels, "the picture changes over time")
            self.xdotool("key", "a")
            finish(self, run)

    def test_each_way_out_ends_the_run_within_a_second_with_status_0(self):
        def x_client(*command):
            """An input given by an X client; its moment is when the client starts."""
            def action(run):
                started = time.monotonic()
                self.server.run(*command)
                return started
            return action

        def motion_left_then_right(run):
            self.xdotool("mousemove_relative", "--", "-40", "-30")
            time.sleep(0.7)
            self.assertIsNone(run.proc.poll(), "motion up and to the left from the start goes unnoticed")
            return x_client("xdotool", "mousemove_relative", "--", "3", "0")(run)

        def close_window(run):
            return x_client(X_CLOSE, str(run.window))(run)

        def ctrl_c(run):
            started = time.monotonic()
            run.proc.send_signal(signal.SIGINT)
            return started

        for way, action in (("key a", x_client("xdotool", "key", "a")),
                            ("arrow key", x_client("xdotool", "key", "Up")),
                            ("Shift alone", x_client("xdotool", "key", "shift")),
                            ("left button", x_client("xdotool", "click", "1")),
                            ("middle button", x_client("xdotool", "click", "2")),
                            ("right button", x_client("xdotool", "click", "3")),
                            ("motion right", motion_left_then_right),
                            ("window close", close_window),
                            ("Ctrl-C", ctrl_c)):
            with self.subTest(way), running(self.server, TWINKLE) as run:
                self.assertIsNone(run.proc.poll(), "runs until the input")
                started = action(run)
                took = finish(self, run) - started
                self.assertLessEqual(took, EXIT_WITHIN, f"ended {took:.3f} s after the input")


class FullScreenUnderOpenbox(OnXvfb):
    """Under a window manager the window covers the whole screen and the 4:3
    picture is centred in it; going full screen must not count as motion."""

    SCREEN = "1024x600"
    WINDOW_MANAGER = True

    def test_covers_the_screen_with_the_picture_centred_at_4_3(self):
        self.move_pointer(900, 500)
        with running(self.server, TWINKLE) as run:
            # The window manager makes the window full screen and twinkle
            # draws the picture at the new size in their own time: both are
            # waited for, then the run must still be going.
            def geometry():
                return self.xdotool("getwindowgeometry", str(run.window))

            def lit():
                shot = self.server.screenshot()
                return [x for y in range(0, 600, 2) for x in range(1024) if shot.pixel(x, y) != (0, 0, 0)]

            def centred(columns):
                return bool(columns) and min(columns) >= 112 and max(columns) < 912

            eventually(lambda: "Geometry: 1024x600" in geometry())
            self.assertIn("Geometry: 1024x600", geometry(), "the window covers the screen")
            eventually(lambda: centred(lit()))
            columns = lit()
            self.assertTrue(centred(columns), f"the picture keeps 4:3 in columns 112-911 (dots in "
                                              f"{min(columns, default=-1)}-{max(columns, default=-1)})")
            self.assertIsNone(run.proc.poll(), "going full screen is no motion")
            started = time.monotonic()
            self.xdotool("key", "a")
            took = finish(self, run) - started
            self.assertLessEqual(took, EXIT_WITHIN, f"key a: ended {took:.3f} s after the input")


if __name__ == "__main__":
    main()
