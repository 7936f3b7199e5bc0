"""The effect's picture worked out on its own, for the end-to-end tests to
compare what a screen shows with: where the scatter puts each spot for a
SEED, the level each colour glows at, the tick count a run starts from, and
where the 4:3 picture goes in a window or in a terminal's half cells.
"""
import time

# The bytes of the position table that the scatter reads (offsets 0-32).
TABLE = bytes.fromhex("38EDCF33604FC65B1A498F4CE8FA45446EC99AC7624D52342B4DC63EB545D623E8")


def spots(seed):
    """The final colour of every frame-buffer offset the scatter writes."""
    out = {}
    w = 0x0080
    for n in range(384, 0, -1):
        k = w >> 8
        t = TABLE[k] | TABLE[k + 1] << 8
        m = (n & 0xFF) ^ (n >> 8)
        p = t ^ seed ^ (m * 0x0101)
        if p >= 64000:
            p &= 0xF9FF
        out[p] = w & 0xFF
        w = (w + 0x0307) & 0x1FBF
    return out


def level8(level):
    return (level << 2) | (level >> 4)


def grey_of(colour, step):
    """The 8-bit grey of a colour when the ramp has moved `step` entries."""
    j = (colour - 0x80 - step) % 64
    return level8(2 * j if j < 32 else 127 - 2 * j)


def ticks_now():
    """The BIOS tick count the program would read now, low 16 bits."""
    now = time.time()
    local = time.localtime(now)
    us = ((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1_000_000 +
          int((now % 1) * 1_000_000))
    return (us * 1_193_182 // (65_536 * 1_000_000)) & 0xFFFF


def seeds_between(first, last):
    """The tick counts from first to last, across midnight's wrap too."""
    return [(first + i) & 0xFFFF for i in range(((last - first) & 0xFFFF) + 1)]


def picture_rect(w, h):
    """The largest 4:3 box that fits in w x h, centred: x, y, width, height."""
    pw, ph = w, w * 3 // 4
    if ph > h:
        ph, pw = h, h * 4 // 3
    return (w - pw) // 2, (h - ph) // 2, pw, ph


def steps_matching(greys):
    """The ramp steps at which every colour in greys {colour: grey} shows
    exactly that grey."""
    return [s for s in range(64) if all(grey_of(c, s) == g for c, g in greys.items())]
