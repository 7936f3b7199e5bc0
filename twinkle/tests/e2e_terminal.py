#!/usr/bin/env python3
"""twinkle in a terminal: the real program in a tmux pane with no display.
The pane must show every spot of the run's SEED in the half cell that covers
it, each half cell the brightest spot it covers at its level on the ramp
(24-bit colour, or the 256-colour greys without COLORTERM), at 80x24, at
200x60 and after a resize; a key, Ctrl-C, a mouse button, motion right,
SIGINT, SIGTERM and SIGHUP each end it with status 0, and SIGQUIT and SIGUSR1
kill it as they would any program, each leaving the pane, its modes and its
line settings as they were. A key typed before the start ends the run; a
stop from outside gives the pane back until it is continued. A terminal that
takes no more writes ends the run with status 1 and one line, the line
settings put back.

Usage: e2e_terminal.py TWINKLE
"""
import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import tempfile
import termios
import time
import unittest

from harness import main, programs
from scatter_ref import grey_of, picture_rect, seeds_between, spots, ticks_now

TWINKLE = os.path.abspath(programs("TWINKLE")[0])
MODES = "#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag} #{mouse_button_flag} " \
        "#{mouse_standard_flag} #{cursor_x},#{cursor_y}"
# The 256-colour greys: the cube's diagonal and the ramp, by index.
GREY_256 = {16: 0, 59: 95, 102: 135, 145: 175, 188: 215, 231: 255, **{232 + k: 8 + 10 * k for k in range(24)}}
ENV = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TMUX", "COLORTERM")}
ENV.update(LANG="C.UTF-8", TERM="xterm-256color")
# The scratch folder of the cases, with the private tmux server's socket.
tmp = tempfile.mkdtemp(prefix="twinkle-tmux-")
SOCKET = os.path.join(tmp, "sock")


def tmux(*args):
    return subprocess.run(["tmux", "-u", "-S", SOCKET, "-f", "/dev/null", *args], env=ENV, check=True,
                          capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=15).stdout


# Seconds anything awaited may take (a picture, a run's end, tmux showing
# what it was given), generous for a loaded machine.
WAIT = 20


def wait_for(test, seconds=WAIT):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if test():
            return True
        time.sleep(0.05)
    return False


def contents(path):
    with open(path) as f:
        return f.read()


def nearest_256(level):
    return min(GREY_256, key=lambda i: (abs(GREY_256[i] - level), list(GREY_256).index(i)))


def apply_sgr(params, fg, bg):
    """The colours after one SGR sequence's parameters."""
    p = [int(v) if v else 0 for v in params.split(";")]
    i = 0
    while i < len(p):
        code = p[i]
        if code in (38, 48) and p[i + 1:i + 2] == [2]:
            value, i = ("rgb", *p[i + 2:i + 5]), i + 5
        elif code in (38, 48) and p[i + 1:i + 2] == [5]:
            value, i = ("256", p[i + 2]), i + 3
        else:
            i += 1
            fg = None if code in (0, 39) else fg
            bg = None if code in (0, 49) else bg
            continue
        if code == 38:
            fg = value
        else:
            bg = value
    return fg, bg


def parse_pane(text, cols, rows):
    """The colour of every half cell of a capture-pane -e screen, as tmux
    gives it: ("rgb", r, g, b), ("256", index), or None for the default."""
    halves = [[None] * cols for _ in range(2 * rows)]
    for r, line in enumerate(text.split("\n")[:rows]):
        fg = bg = None
        c = 0
        for token in re.findall(r"\x1b\[[0-9;]*m|.", line):
            if token.startswith("\x1b["):
                fg, bg = apply_sgr(token[2:-1], fg, bg)
                continue
            if c < cols:
                halves[2 * r][c] = fg if token == "\u2580" else bg
                halves[2 * r + 1][c] = bg
            c += 1
    return halves


def level_of(value):
    if value is None:
        return ("black",)
    if value[0] == "rgb":
        r, g, b = value[1:]
        return ("grey", r) if r == g == b else ("colour", value)
    return ("index", value[1])


def expected_halves(seed, cols, rows):
    """For each half cell, the spot colours it covers."""
    rx, ry, rw, rh = picture_rect(cols, 2 * rows)
    def owners(count, pixels):
        out = [[] for _ in range(pixels)]
        for i in range(count):
            first = i * pixels // count
            for p in range(first, max(first + 1, (i + 1) * pixels // count)):
                out[p].append(i)
        return out
    xs, ys = owners(rw, 320), owners(rh, 200)
    covered = {}
    for offset, colour in spots(seed).items():
        for j in ys[offset // 320]:
            for i in xs[offset % 320]:
                covered.setdefault((ry + j, rx + i), []).append(colour)
    return covered


def picture_matches(text, cols, rows, seeds, truecolor):
    """The SEED and ramp step that the pane shows exactly, or None."""
    halves = parse_pane(text, cols, rows)
    shown = {}
    for h in range(2 * rows):
        for c in range(cols):
            kind = level_of(halves[h][c])
            if kind[0] == "colour" or (kind[0] == "index") == truecolor and kind[0] != "black":
                return None
            level = 0 if kind[0] == "black" else kind[1]
            if kind == ("grey", 0) or (kind[0] == "index" and level == 16):
                level = 0
            shown[(h, c)] = level
    for seed in seeds:
        covered = expected_halves(seed, cols, rows)
        for step in range(64):
            want = {}
            for key, colours in covered.items():
                want[key] = max(grey_of(colour, step) for colour in colours)
            if not truecolor:
                want = {k: nearest_256(v) for k, v in want.items()}
                want = {k: 0 if v == 16 else v for k, v in want.items()}
            if all(shown[k] == want.get(k, 0) for k in shown):
                return seed, step
    return None


class Pane:
    """A tmux session of cols x rows whose one pane runs twinkle once, with
    the line settings saved before and after, and the status to a file; its
    checks go to `test`."""
    count = 0

    def __init__(self, test, cols, rows, truecolor=True, args="", typed_before=None):
        Pane.count += 1
        self.test = test
        self.dir = os.path.join(tmp, str(Pane.count))
        os.mkdir(self.dir)
        self.name = f"t{Pane.count}"
        self.cols, self.rows, self.truecolor = cols, rows, truecolor
        d = shlex.quote(self.dir)
        # No core file from the runs a signal kills; each file of settings
        # appears only once whole.
        script = (f"cd {d}; ulimit -c 0; printf 'the pane before twinkle\\n'; stty -g >b; mv b before; "
                  f"while [ ! -e go ]; do sleep 0.02; done; "
                  f"{shlex.quote(TWINKLE)} {args} 2>err; echo $? >status; stty -g >a; mv a after; exec sleep 120")
        extra = ["-e", "COLORTERM=truecolor"] if truecolor else []
        tmux("new-session", "-d", "-s", self.name, "-x", str(cols), "-y", str(rows), *extra, "sh", "-c", script)
        test.addCleanup(subprocess.run, ["tmux", "-S", SOCKET, "kill-session", "-t", self.name],
                        capture_output=True)
        # The pane as it is before twinkle, once tmux shows the shell's line
        # (and the echo of what was typed): a capture taken sooner would miss
        # what tmux had not yet read from the pane.
        wait_for(lambda: os.path.exists(os.path.join(self.dir, "before")))
        shown = ["the pane before twinkle"]
        if typed_before:
            tmux("send-keys", "-t", self.name, typed_before)
            shown.append(typed_before)
        wait_for(lambda: lines(self.capture(escapes=False)) == shown)
        self.screen_before = self.capture(escapes=False)
        self.modes_before = tmux("display", "-p", "-t", self.name, MODES)
        first = ticks_now()
        open(os.path.join(self.dir, "go"), "w").close()
        if typed_before:
            return
        self.running = wait_for(lambda: self.modes().startswith("1 0 1 1"))
        self.seeds = seeds_between(first, ticks_now())
        self.pid = int(tmux("display", "-p", "-t", self.name, "#{pane_pid}"))

    def modes(self):
        return tmux("display", "-p", "-t", self.name, MODES)

    def capture(self, escapes=True):
        return tmux("capture-pane", "-p", "-N", "-t", self.name, *(["-e"] if escapes else []))

    def twinkle_pid(self):
        out = subprocess.run(["pgrep", "-P", str(self.pid)], capture_output=True, text=True).stdout.split()
        return int(out[0]) if out else None

    def exact(self):
        """The pane shows the whole picture, once twinkle has drawn it."""
        found = []
        wait_for(lambda: found.append(picture_matches(self.capture(), self.cols, self.rows, self.seeds,
                                                      self.truecolor)) or found[-1])
        self.test.assertIsNotNone(found[-1], f"{self.cols}x{self.rows} shows every spot of the run's SEED "
                                             f"({self.seeds[0]}-{self.seeds[-1]}) at its level")

    def ends(self, status="0"):
        """The run ends with `status`, leaving the pane, its modes and its line settings as they were."""
        t = self.test
        try:
            t.assertTrue(wait_for(lambda: os.path.exists(os.path.join(self.dir, "after"))), "the run ends")
            code = contents(os.path.join(self.dir, "status")).strip()
            err = contents(os.path.join(self.dir, "err"))
            # A shell says which signal killed a command, on that command's
            # standard error; twinkle itself says nothing.
            said = signal.strsignal(int(status) - 128) + "\n" if status != "0" else ""
            t.assertEqual((code, err), (status, said), "status and standard error")
            line_after = contents(os.path.join(self.dir, "after"))
            t.assertEqual(line_after, contents(os.path.join(self.dir, "before")), "the line settings as before")
            # tmux reads what twinkle wrote last in its own time.
            wait_for(lambda: self.modes() == self.modes_before and
                     lines(self.capture(escapes=False)) == lines(self.screen_before))
            t.assertEqual(self.modes(), self.modes_before, "screen, cursor and mouse modes as before")
            t.assertEqual(lines(self.capture(escapes=False)), lines(self.screen_before),
                          "the pane shows what it showed")
        finally:
            tmux("kill-session", "-t", self.name)


def lines(text):
    """A screen's lines without the blanks that only its width adds."""
    out = [line.rstrip() for line in text.split("\n")]
    while out and not out[-1]:
        out.pop()
    return out


def keys(*k):
    return lambda pane: tmux("send-keys", "-t", pane.name, *k)


def raw(text):
    return lambda pane: tmux("send-keys", "-t", pane.name, "-l", text)


def sends(sig):
    return lambda pane: os.kill(pane.twinkle_pid(), sig)


def read_until(fd, wanted, seconds=10):
    """What fd gives until `wanted` is among it, or the time runs out."""
    got = b""
    end = time.monotonic() + seconds
    while wanted not in got and time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            got += os.read(fd, 65536)
    return got


class Terminal(unittest.TestCase):
    """twinkle in panes of one private tmux server."""

    @classmethod
    def setUpClass(cls):
        cls.addClassCleanup(shutil.rmtree, tmp, ignore_errors=True)
        cls.addClassCleanup(subprocess.run, ["tmux", "-S", SOCKET, "kill-server"], capture_output=True)
        # One server for every pane: a server that exits with its last
        # session may still be going when the next session asks for it.
        tmux("start-server", ";", "set-option", "-g", "exit-empty", "off")

    def test_80x24_in_24_bit_colour(self):
        pane = Pane(self, 80, 24)
        self.assertTrue(pane.running,
                        "twinkle takes the alternate screen, hides the cursor, asks for the mouse")
        pane.exact()
        keys("a")(pane)
        pane.ends()

    def test_200x60_in_256_colours_and_after_a_resize_to_120x30(self):
        pane = Pane(self, 200, 60, truecolor=False)
        pane.exact()
        tmux("resize-window", "-t", pane.name, "-x", "120", "-y", "30")
        pane.cols, pane.rows = 120, 30
        pane.exact()
        keys("Up")(pane)
        pane.ends()

    def test_every_way_out_leaves_the_pane_as_it_was(self):
        for name, action in (("Ctrl-C key", keys("C-c")),
                             ("left button", raw("\x1b[<0;30;10M")),
                             ("motion right", raw("\x1b[<35;30;10M\x1b[<35;20;5M\x1b[<35;21;5M")),
                             ("SIGINT", sends(signal.SIGINT)),
                             ("SIGTERM", sends(signal.SIGTERM)),
                             ("SIGHUP", sends(signal.SIGHUP)),
                             ("SIGQUIT", sends(signal.SIGQUIT)),
                             ("SIGUSR1", sends(signal.SIGUSR1))):
            with self.subTest(name):
                pane = Pane(self, 80, 24, args="--terminal" if name == "SIGTERM" else "")
                self.assertTrue(pane.running, "running")
                if name == "motion right":
                    raw("\x1b[<35;30;10M\x1b[<35;20;5M")(pane)
                    time.sleep(0.4)
                    self.assertIsNotNone(pane.twinkle_pid(), "motion only up and to the left goes unnoticed")
                time.sleep(0.2)
                action(pane)
                # The signals that end the run as a key does end it with status 0;
                # the others kill it, and the shell sees the death by that signal.
                killed = {"SIGQUIT": signal.SIGQUIT, "SIGUSR1": signal.SIGUSR1}.get(name)
                pane.ends(str(128 + killed) if killed else "0")

    def test_a_key_typed_before_the_start_ends_the_run_after_its_first_step(self):
        # A key dropped at the start would leave the run going: ends() would
        # wait for it in vain.
        pane = Pane(self, 80, 24, typed_before="a")
        pane.ends()

    def test_a_stop_from_outside_gives_the_pane_to_the_shell_until_fg(self):
        # Stopped from outside under an interactive shell, the pane is the
        # shell's again; brought back with fg, the run takes it back and draws
        # the whole picture. (Where no shell controls the job the kernel stops
        # no one, and the run just goes on.)
        job = os.path.join(tmp, "job")
        os.mkdir(job)
        tmux("new-session", "-d", "-s", "job", "-x", "80", "-y", "24", "-e", "COLORTERM=truecolor",
             "-e", "PS1=$ ", "bash", "--norc", "--noprofile", "-i")
        self.addCleanup(subprocess.run, ["tmux", "-S", SOCKET, "kill-session", "-t", "job"],
                        capture_output=True)
        time.sleep(0.5)
        modes_before = tmux("display", "-p", "-t", "job", MODES).split()[:6]
        first = ticks_now()
        tmux("send-keys", "-t", "job", "-l", f"cd {shlex.quote(job)}; {shlex.quote(TWINKLE)} 2>err")
        tmux("send-keys", "-t", "job", "Enter")
        job_modes = lambda: tmux("display", "-p", "-t", "job", MODES).split()[:6]
        self.assertTrue(wait_for(lambda: job_modes()[:4] == ["1", "0", "1", "1"]), "job: running")
        bash_pid = int(tmux("display", "-p", "-t", "job", "#{pane_pid}"))
        found = subprocess.run(["pgrep", "-P", str(bash_pid)], capture_output=True, text=True).stdout.split()
        pid = int(found[0])
        time.sleep(0.2)
        os.kill(pid, signal.SIGTSTP)
        stopped = wait_for(lambda: contents(f"/proc/{pid}/stat").rsplit(")", 1)[1].split()[0] == "T")
        self.assertTrue(stopped, "SIGTSTP: the run stops")
        wait_for(lambda: job_modes() == modes_before)
        self.assertEqual(job_modes(), modes_before,
                         "SIGTSTP: while stopped, screen, cursor and mouse modes as before")
        # fg's status is the job's.
        tmux("send-keys", "-t", "job", "-l", "fg; echo $? >status")
        tmux("send-keys", "-t", "job", "Enter")
        self.assertTrue(wait_for(lambda: job_modes()[:4] == ["1", "0", "1", "1"]),
                        "fg: the run takes the pane again")
        view = Pane.__new__(Pane)
        view.test, view.name, view.cols, view.rows, view.truecolor = self, "job", 80, 24, True
        view.seeds = seeds_between(first, ticks_now())
        view.exact()
        keys("a")(view)
        done = wait_for(lambda: os.path.exists(os.path.join(job, "status")))
        code = contents(os.path.join(job, "status")).strip() if done else None
        err = contents(os.path.join(job, "err"))
        self.assertEqual((code, err), ("0", ""),
                         "stopped and brought back, then key a: status and standard error")
        wait_for(lambda: job_modes() == modes_before)
        self.assertEqual(job_modes(), modes_before,
                         "stopped and brought back: screen, cursor and mouse modes as before")

    def test_a_terminal_that_takes_no_more_ends_the_run_with_status_1_and_one_line(self):
        # Keys from one pseudo-terminal, the picture to another whose far side
        # is closed while it runs. Neither is twinkle's controlling terminal,
        # so the close is no hang-up signal, only failed writes.
        keys_far, keys_near = os.openpty()
        out_far, out_near = os.openpty()
        for fd in (keys_far, keys_near):
            self.addCleanup(os.close, fd)
        line_before = termios.tcgetattr(keys_near)
        proc = subprocess.Popen([TWINKLE, "--terminal"], stdin=keys_near, stdout=out_near,
                                stderr=subprocess.PIPE, env=ENV)
        os.close(out_near)
        entered = b"\x1b[?1049h" in read_until(out_far, b"\x1b[?1049h")
        raw_input = termios.tcgetattr(keys_near)[3] & termios.ICANON == 0
        read_until(out_far, b"\xe2\x96\x80", 2)
        os.close(out_far)
        try:
            err = proc.communicate(timeout=10)[1].decode()
        except subprocess.TimeoutExpired:
            proc.kill()
            err = proc.communicate()[1].decode()
        self.assertTrue(entered and raw_input, "twinkle takes the screen and raw input")
        self.assertEqual(proc.returncode, 1, "status")
        self.assertRegex(err, r"\Atwinkle: cannot write to the terminal \([^\n]*\)\n\Z", "standard error")
        self.assertEqual(termios.tcgetattr(keys_near), line_before,
                         "the line settings of the keys' terminal as before")


if __name__ == "__main__":
    main()
