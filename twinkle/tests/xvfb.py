"""A private Xvfb server and the X tools the twinkle scripts drive it with.

The server is started on a free display that it picks itself (-displayfd)
and is stopped by its own process id, never by name.
"""
import os
import select
import subprocess
import time


class Xvfb:
    def __init__(self, size="800x600"):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size + "x24", "-nolisten", "tcp",
             # A desktop server outlives its clients; this one must too, or it
             # would reset and put the pointer back in the middle of the screen
             # each time the last one leaves.
             "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                os.close(read_end)
                self.stop()
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def run(self, *args, timeout=15):
        """Runs an X client on this server and returns its standard output."""
        return subprocess.run(list(args), env=self.env, check=True, capture_output=True, text=True,
                              timeout=timeout).stdout

    def window_of(self, pid, timeout=15):
        """The id of the visible window of process pid, once it is mapped."""
        out = self.run("xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid), timeout=timeout)
        return int(out.split()[0])

    def screenshot(self):
        """The whole screen as ImageMagick's import sees it, which reads each
        window through its own visual (SDL picks DirectColor where it can)."""
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env,
                              check=True, capture_output=True, timeout=15).stdout
        return Shot(data)


class Shot:
    """A binary PPM image with 8-bit samples."""

    def __init__(self, data):
        magic, size, maxval, self.data = data.split(b"\n", 3)
        if magic != b"P6" or maxval != b"255":
            raise RuntimeError("unexpected PPM header")
        self.width, self.height = map(int, size.split())

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.data[at:at + 3])

    def colours(self, width, height):
        """How many pixels of each colour the top-left width x height area holds."""
        counts = {}
        for y in range(height):
            row = self.data[y * self.width * 3:(y * self.width + width) * 3]
            for at in range(0, len(row), 3):
                rgb = row[at:at + 3]
                counts[rgb] = counts.get(rgb, 0) + 1
        return {tuple(rgb): n for rgb, n in counts.items()}
