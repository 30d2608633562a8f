"""Small animations that show what cutting every image must keep: each
disposal method, transparency, local tables, interlacing, loop counts and
none, images partly and wholly outside the cut, a first image away from its
screen's origin, and a screencast of many small delta patches. Each comes
with the rectangle a test drags on its first image (x0, y0, x1, y1)."""

import random
import sys

from gif_blocks import Frame, write_gif

GREYS = [(i * 17, i * 17, i * 17) for i in range(16)]
WARM = [(255, i * 60, 0) for i in range(4)]
COOL = [(0, i * 30, 255 - i * 30) for i in range(8)]


def fill(width, height, f):
    return [[f(x, y) for x in range(width)] for y in range(height)]


def disposals(path):
    # A 48 x 40 screen; the cut is (10,8)-(33,29) on it.
    frames = [
        Frame(0, 0, 48, 40, fill(48, 40, lambda x, y: (x + 2 * y) % 16), delay=10),
        # Partly inside, kept, then the area goes back to the background.
        Frame(4, 4, 12, 10, fill(12, 10, lambda x, y: 3), delay=7, disposal=2),
        # Wholly outside after a disposal 2: the disposal must still show.
        Frame(40, 32, 6, 6, fill(6, 6, lambda x, y: 9), delay=5, disposal=1),
        # Transparent holes, left in place.
        Frame(12, 10, 16, 12, fill(16, 12, lambda x, y: 5 if (x + y) % 3 else 15),
              delay=6, disposal=1, transparent=5),
        # Drawn, then the screen before it comes back.
        Frame(20, 14, 20, 20, fill(20, 20, lambda x, y: 1), delay=8, disposal=3),
        # Wholly outside after a disposal 3, with a short delay browsers stretch.
        Frame(0, 36, 4, 4, fill(4, 4, lambda x, y: 2), delay=1, disposal=0),
        Frame(0, 0, 2, 2, fill(2, 2, lambda x, y: 4), delay=0),
        # Disposal 2 on a transparent frame that covers all of the cut.
        Frame(8, 6, 30, 26, fill(30, 26, lambda x, y: 14 if x % 4 else 0), delay=9,
              disposal=2, transparent=0),
        Frame(30, 20, 10, 10, fill(10, 10, lambda x, y: 12), delay=4, user_input=True),
    ]
    write_gif(path, 48, 40, frames, table=GREYS, table_bits=4, background=6, loop=0,
              comment=b"dropped")
    return (10, 8, 33, 29)


def local_tables(path):
    frames = [
        Frame(0, 0, 32, 24, fill(32, 24, lambda x, y: (x * y) % 8), delay=20),
        Frame(2, 2, 20, 16, fill(20, 16, lambda x, y: (x + y) % 4), delay=20,
              table=WARM, table_bits=2),
        Frame(6, 4, 20, 16, fill(20, 16, lambda x, y: x % 16), delay=20,
              table=GREYS, table_bits=4),
        # Back to the global table after local ones.
        Frame(10, 6, 12, 12, fill(12, 12, lambda x, y: 7 - y % 8), delay=20),
        # A two-colour table with the smallest code size GIF has.
        Frame(4, 4, 16, 10, fill(16, 10, lambda x, y: (x + y) % 2), delay=20,
              table=WARM[:2], table_bits=1, code_size=2),
    ]
    write_gif(path, 32, 24, frames, table=COOL, table_bits=3, loop=3)
    return (3, 3, 24, 19)


def interlaced(path):
    frames = [
        Frame(0, 0, 40, 29, fill(40, 29, lambda x, y: y % 16), delay=12, interlaced=True),
        Frame(5, 3, 17, 13, fill(17, 13, lambda x, y: (y * 5 + x) % 16), delay=12,
              interlaced=True),
        Frame(9, 1, 11, 3, fill(11, 3, lambda x, y: 15 - y), delay=12, interlaced=True),
        Frame(2, 7, 30, 19, fill(30, 19, lambda x, y: (x ^ y) % 16), delay=12),
    ]
    write_gif(path, 40, 29, frames, table=GREYS, table_bits=4)
    return (4, 2, 30, 22)


def offset_first(path):
    # The first image lies at (7, 5) of a larger screen, with no global table.
    frames = [
        Frame(7, 5, 30, 20, fill(30, 20, lambda x, y: (x + y) % 4), delay=15,
              table=WARM, table_bits=2),
        Frame(0, 0, 12, 12, fill(12, 12, lambda x, y: 1), delay=15, table=WARM, table_bits=2),
        Frame(20, 10, 30, 25, fill(30, 25, lambda x, y: (x * 3 + y) % 8), delay=15,
              table=COOL, table_bits=3, disposal=2),
        Frame(45, 30, 5, 5, fill(5, 5, lambda x, y: 2), delay=15, table=WARM, table_bits=2),
    ]
    write_gif(path, 50, 35, frames, loop=7)
    return (2, 3, 21, 16)


def screencast(path, count=300, seed=7, size=(160, 96)):
    """A terminal screencast: one full screen, then small patches where the
    text changed, most of them away from the cut (its middle quarter)."""
    rnd = random.Random(seed)
    w, h = size
    frames = [Frame(0, 0, w, h, fill(w, h, lambda x, y: 0 if y % 8 else 1), delay=10)]
    for _ in range(count - 1):
        pw, ph = rnd.randint(2, 9), rnd.randint(3, 8)
        x, y = rnd.randrange(0, w - pw), rnd.randrange(0, h - ph)
        colour = rnd.randrange(1, 4)
        frames.append(Frame(x, y, pw, ph, fill(pw, ph, lambda a, b: colour if (a + b) % 2 else 0),
                            delay=rnd.choice([0, 2, 3, 5, 8, 50]),
                            transparent=0 if rnd.random() < 0.5 else None))
    write_gif(path, w, h, frames, table=WARM, table_bits=2, loop=0)
    return (w // 4, h // 4, 3 * w // 4 - 1, 3 * h // 4 - 1)


def still(path):
    write_gif(path, 30, 20, [Frame(0, 0, 30, 20, fill(30, 20, lambda x, y: (x + y) % 16),
                                   delay=30, transparent=3)], table=GREYS, table_bits=4, loop=0)
    return (2, 2, 21, 15)


FIXTURES = {"disposals": disposals, "local_tables": local_tables, "interlaced": interlaced,
            "offset_first": offset_first, "screencast": screencast, "still": still}

if __name__ == "__main__":
    # make_animations.py FOLDER [NAME FRAMES WIDTH HEIGHT]: every fixture,
    # or one screencast named NAME (for the benchmarks); prints the cut.
    folder = sys.argv[1]
    if len(sys.argv) > 5:
        size = (int(sys.argv[4]), int(sys.argv[5]))
        print(*screencast(f"{folder}/{sys.argv[2]}.gif", int(sys.argv[3]), size=size))
    else:
        for name, make in FIXTURES.items():
            print(name, make(f"{folder}/{name}.gif"))
