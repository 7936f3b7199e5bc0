"""What twinkle's end-to-end scripts share, in unittest's shape: the programs
named on the command line, a class of cases on one private X server (with
openbox on it where the class asks), twinkle started there and waited for,
and the main that runs a script's cases.

A script takes its programs with programs(), defines its cases as
unittest classes (set up once each, a subTest for each case of a table)
and ends with main().
"""
import contextlib
import signal
import subprocess
import sys
import time
import unittest

from scatter_ref import seeds_between, ticks_now
from xvfb import Xvfb

# Seconds a run may take to end once told to, the server to carry out a
# warp of the pointer, and anything else awaited (a window manager, a
# picture), generous for a loaded machine.
END_TIMEOUT = 5.0
POINTER_TIMEOUT = 5.0
WAIT_TIMEOUT = 20.0


def eventually(condition, seconds=WAIT_TIMEOUT):
    """Whether condition() holds, asked now and then until it does or the
    time runs out."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


# The command line's words after the programs: cases to run alone, or
# unittest's options.
_rest = []


def programs(*names):
    """The programs named on the command line, one for each of `names`."""
    if len(sys.argv) < len(names) + 1:
        sys.exit(f"usage: {sys.argv[0]} {' '.join(names)} [unittest's options and cases]")
    _rest[:] = sys.argv[len(names) + 1:]
    return sys.argv[1:len(names) + 1]


def main():
    """Runs the script's cases, or those named after the programs."""
    unittest.main(argv=sys.argv[:1] + _rest, verbosity=2)


class Run:
    """One run of twinkle: its process, its window, and the SEEDs its start
    may have taken (the tick counts from its start to its window)."""

    def __init__(self, proc, window, seeds):
        self.proc, self.window, self.seeds = proc, window, seeds


@contextlib.contextmanager
def running(server, twinkle, settle=0.5, wait_for_window=True):
    """twinkle started on the server with SIGINT at its default (as from an
    interactive terminal, whatever this script inherited), once its window
    is shown and `settle` seconds more have passed; killed on the way out if
    it is still running then."""
    first = ticks_now()
    proc = subprocess.Popen([twinkle], env=server.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE,
                            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    try:
        window = server.window_of(proc.pid) if wait_for_window else None
        seeds = seeds_between(first, ticks_now())
        if wait_for_window:
            time.sleep(settle)
        yield Run(proc, window, seeds)
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.communicate()


def finish(test, run):
    """Checks that the run ends by itself within END_TIMEOUT with status 0
    and having printed nothing; the moment it was seen to end."""
    try:
        run.proc.wait(timeout=END_TIMEOUT)
    except subprocess.TimeoutExpired:
        test.fail(f"still running {END_TIMEOUT} s after it was told to end")
    ended = time.monotonic()
    out, err = run.proc.communicate()
    test.assertEqual(run.proc.returncode, 0, "status")
    test.assertEqual(out + err, b"", "printed nothing")
    return ended


@contextlib.contextmanager
def openbox(server):
    """openbox managing the server's windows, once it says so on the root
    window: a window it maps before that would be no managed one."""
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=server.env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        def managing():
            return "window id" in server.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")
        if not eventually(managing):
            raise RuntimeError(f"openbox manages no windows {WAIT_TIMEOUT} s after its start")
        yield wm
    finally:
        wm.terminate()
        wm.wait()


class OnXvfb(unittest.TestCase):
    """Cases on one private Xvfb server of SCREEN, with openbox on it when
    WINDOW_MANAGER is set, shared by the class's cases: self.server."""

    SCREEN = "800x600"
    WINDOW_MANAGER = False

    @classmethod
    def setUpClass(cls):
        stack = contextlib.ExitStack()
        cls.addClassCleanup(stack.close)
        cls.server = stack.enter_context(Xvfb(cls.SCREEN))
        if cls.WINDOW_MANAGER:
            stack.enter_context(openbox(cls.server))

    def xdotool(self, *args):
        return self.server.run("xdotool", *args)

    def pointer(self):
        """Where the server has the pointer now."""
        values = dict(f.split(":") for f in self.xdotool("getmouselocation").split()[:2])
        return int(values["x"]), int(values["y"])

    def move_pointer(self, x, y):
        """Puts the pointer at (x, y) and waits until the server has it there,
        asking again now and then. xdotool returns once it has sent its warp,
        not once the server has carried it out: a busy server may do that
        after a run started next has looked at the pointer (which then sees
        a motion of its own making and ends), or after the next client's
        question of where the pointer is."""
        deadline = time.monotonic() + POINTER_TIMEOUT
        while True:
            self.xdotool("mousemove", str(x), str(y))
            for _ in range(10):
                if self.pointer() == (x, y):
                    return
                time.sleep(0.02)
            if time.monotonic() > deadline:
                self.fail(f"the pointer is not at ({x}, {y}) {POINTER_TIMEOUT} s after it was moved there")
