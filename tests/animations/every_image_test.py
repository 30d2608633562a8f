"""Every image of an animation cut with one rectangle (/ALL), checked from
outside the program: the fragment and the source cut to the rectangle play
the same pictures for the same times with the same loop count in Pillow and
in ImageMagick (-coalesce), and each image keeps the source's indices,
table, interlacing and extension inside the rectangle.

every_image_test.py SNIPORA [NAME...]"""

import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

try:
    from PIL import Image
except ImportError:
    print("Pillow (Debian's python3-pil) is not installed; ./test.sh installs it")
    sys.exit(77)

import make_animations
from gif_blocks import read_gif

SNIPORA = None


def slurp(path):
    with open(path, "rb") as f:
        return f.read()


def spit(path, data):
    with open(path, "wb") as f:
        f.write(data)


def drag(rect):
    x0, y0, x1, y1 = rect
    return f"move {x0} {y0}\npress\nmove {x1} {y1}\nrelease\nkey End\n"


def run(folder, source, rect, dest="part", extra=("/ALL",), script=None, env=None, options=()):
    with open(os.path.join(folder, "script"), "w") as f:
        f.write(script if script is not None else drag(rect))
    e = dict(os.environ, SNIPORA_CONSOLE="stderr", SNIPORA_DISPLAY="none",
             SNIPORA_INPUT=os.path.join(folder, "script"))
    e.update(env or {})
    p = subprocess.run([SNIPORA, *options, source, dest, *extra], cwd=folder, env=e,
                       capture_output=True, timeout=120)
    return p.returncode, p.stderr.decode("utf-8", "replace")


def timeline(frames):
    """(picture, hundredths) pairs, a picture repeated in a row counted once.
    Fully transparent pixels are one colour whatever their RGB."""
    out = []
    for data, duration in frames:
        if out and out[-1][0] == data:
            out[-1][1] += duration
        else:
            out.append([data, duration])
    return out


def rgba_clean(im):
    px = bytearray(im.convert("RGBA").tobytes())
    for i in range(0, len(px), 4):
        if px[i + 3] == 0:
            px[i:i + 3] = b"\0\0\0"
    return bytes(px)


def pillow_frames(path, box=None):
    frames = []
    with Image.open(path) as im:
        for n in range(im.n_frames):
            im.seek(n)
            shown = im.crop(box) if box else im
            # Pillow gives milliseconds; the file has hundredths.
            frames.append((rgba_clean(shown), round(im.info.get("duration", 0) / 10)))
        loop = im.info.get("loop")
    return timeline(frames), loop


def magick_frames(path, box=None):
    crop = ["-crop", f"{box[2] - box[0]}x{box[3] - box[1]}+{box[0]}+{box[1]}", "+repage"] \
        if box else []
    folder = tempfile.mkdtemp()
    try:
        subprocess.run(["convert", path, "-coalesce", *crop, os.path.join(folder, "f%05d.png")],
                       check=True)
        delays = subprocess.run(["identify", "-format", "%T\n", path], check=True,
                                capture_output=True, text=True).stdout.split()
        names = sorted(os.listdir(folder))
        assert len(names) == len(delays), (names, delays)
        frames = []
        for n, d in zip(names, delays):
            with Image.open(os.path.join(folder, n)) as im:
                frames.append((rgba_clean(im), int(d)))
        verbose = subprocess.run(["identify", "-verbose", path + "[0]"], check=True,
                                 capture_output=True, text=True).stdout
        loops = [line.split(":")[1].strip() for line in verbose.splitlines()
                 if line.strip().startswith("Iterations:")]
    finally:
        shutil.rmtree(folder)
    return timeline(frames), loops


class EveryImage(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def cut(self, name, **kw):
        source = os.path.join(self.dir, name + ".gif")
        rect = make_animations.FIXTURES[name](source)
        status, console = run(self.dir, name, rect, **kw)
        self.assertEqual(status, 0, console)
        return source, rect, os.path.join(self.dir, "part.gif")

    def screen_box(self, source, rect):
        first = read_gif(source)["images"][0]
        x0, y0 = first["left"] + rect[0], first["top"] + rect[1]
        return (x0, y0, x0 + rect[2] - rect[0] + 1, y0 + rect[3] - rect[1] + 1)

    def check_plays_alike(self, name):
        source, rect, part = self.cut(name)
        box = self.screen_box(source, rect)
        with self.subTest(decoder="Pillow"):
            want, want_loop = pillow_frames(source, box)
            got, got_loop = pillow_frames(part)
            self.assertEqual(got_loop, want_loop)
            self.assertEqual([d for _, d in got], [d for _, d in want])
            self.assertTrue(got == want, "the pictures differ")
        with self.subTest(decoder="ImageMagick"):
            want, want_loop = magick_frames(source, box)
            got, got_loop = magick_frames(part)
            self.assertEqual(got_loop, want_loop)
            self.assertEqual([d for _, d in got], [d for _, d in want])
            self.assertTrue(got == want, "the pictures differ")
        self.check_indices(source, box, part)

    def check_indices(self, source, box, part):
        src, frag = read_gif(source), read_gif(part)
        self.assertEqual(frag["signature"], b"GIF89a")
        self.assertEqual((frag["width"], frag["height"]), (box[2] - box[0], box[3] - box[1]))
        self.assertEqual(frag["table"], src["table"])
        self.assertEqual(frag["background"], src["background"])
        self.assertEqual(frag["loop"], src["loop"])
        self.assertTrue(set(frag["extensions"]) <= {0xF9, 0xFF}, frag["extensions"])
        self.assertEqual(len(frag["images"]), len(src["images"]))
        for n, (s, f) in enumerate(zip(src["images"], frag["images"]), 1):
            x0, y0 = max(s["left"], box[0]), max(s["top"], box[1])
            x1 = min(s["left"] + s["width"], box[2])
            y1 = min(s["top"] + s["height"], box[3])
            c = s["control"] or {"disposal": 0, "user_input": 0, "transparent": None, "delay": 0}
            if x0 >= x1 or y0 >= y1:
                # Wholly outside: one transparent pixel left in place, the same wait.
                self.assertEqual((f["width"], f["height"]), (1, 1), n)
                self.assertEqual(f["control"], {"disposal": 1, "user_input": c["user_input"],
                                                "transparent": f["rows"][0][0],
                                                "delay": c["delay"]}, n)
                continue
            self.assertEqual((f["left"], f["top"], f["width"], f["height"]),
                             (x0 - box[0], y0 - box[1], x1 - x0, y1 - y0), n)
            self.assertEqual(f["table"], s["table"], n)
            self.assertEqual(f["interlaced"], s["interlaced"], n)
            self.assertEqual(f["control"], s["control"], n)
            want = [row[x0 - s["left"]:x1 - s["left"]] for row in s["rows"][y0 - s["top"]:y1 - s["top"]]]
            self.assertEqual(f["rows"], want, n)

    def test_every_disposal_method_and_transparency(self):
        self.check_plays_alike("disposals")

    def test_local_tables(self):
        self.check_plays_alike("local_tables")

    def test_interlaced_images(self):
        self.check_plays_alike("interlaced")

    def test_first_image_away_from_the_origin_without_a_global_table(self):
        self.check_plays_alike("offset_first")

    def test_screencast_of_small_delta_patches(self):
        self.check_plays_alike("screencast")

    def test_animations_from_other_writers(self):
        # The repository's own, and the shared corpus's when it is there.
        root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
        found = glob.glob(os.path.join(root, "tests", "pictures", "gif89a-anim-*.gif"))
        found += glob.glob(os.path.join(root, "..", "shared", "corpus", "gif89a-anim-*.gif"))
        self.assertTrue(found)
        for path in sorted(found):
            first = read_gif(path)["images"][0]
            if first["left"] + first["width"] > read_gif(path)["width"]:
                continue  # a first image beyond its screen: ImageMagick refuses the source
            name = os.path.basename(path)
            with self.subTest(name=name):
                shutil.copy(path, os.path.join(self.dir, "anim.gif"))
                w, h = min(first["width"], 600), min(first["height"], 440)
                rect = (w // 5, h // 5, w * 4 // 5, h * 4 // 5)
                status, console = run(self.dir, "anim", rect)
                self.assertEqual(status, 0, console)
                part = os.path.join(self.dir, "part.gif")
                box = self.screen_box(os.path.join(self.dir, "anim.gif"), rect)
                source = os.path.join(self.dir, "anim.gif")
                self.assertEqual(pillow_frames(part), pillow_frames(source, box))
                self.assertEqual(magick_frames(part), magick_frames(source, box))
                self.check_indices(source, box, part)

    def test_crop_option_saves_the_file_the_drag_saves(self):
        # With /ALL every image is cut; without it the first alone, the rest
        # left with Esc. The first image lies away from its screen's origin.
        source = os.path.join(self.dir, "offset_first.gif")
        rect = make_animations.offset_first(source)
        x0, y0, x1, y1 = rect
        value = f"{x0},{y0}+{x1 - x0 + 1}x{y1 - y0 + 1}"
        images = read_gif(source)["images"]
        for extra, script, count in ((("/ALL",), drag(rect), len(images)),
                                     ((), drag(rect) + "key Esc\n" * (len(images) - 1), 1)):
            with self.subTest(extra=extra):
                status, console = run(self.dir, "offset_first", rect, dest="hand", extra=extra,
                                      script=script)
                self.assertEqual(status, 0, console)
                status, console = run(self.dir, "offset_first", rect, dest="cut", extra=extra,
                                      options=("--crop", value))
                self.assertEqual(status, 0, console)
                cut = slurp(os.path.join(self.dir, "cut.gif"))
                self.assertEqual(cut, slurp(os.path.join(self.dir, "hand.gif")))
                frag = read_gif(os.path.join(self.dir, "cut.gif"))
                self.assertEqual(len(frag["images"]), count)
                first = [row[x0:x1 + 1] for row in images[0]["rows"][y0:y1 + 1]]
                self.assertEqual(frag["images"][0]["rows"], first)

    def test_a_still_is_saved_as_without_all(self):
        source = os.path.join(self.dir, "still.gif")
        rect = make_animations.still(source)
        for extra, dest in ((("/ALL",), "with"), ((), "without"), (("/vga", "/all"), "both")):
            status, console = run(self.dir, "still", rect, dest=dest, extra=extra)
            self.assertEqual(status, 0, console)
        without = slurp(os.path.join(self.dir, "without.gif"))
        self.assertEqual(slurp(os.path.join(self.dir, "with.gif")), without)
        self.assertEqual(slurp(os.path.join(self.dir, "both.gif")), without)

    def test_nothing_to_cut_leaves_without_saving_and_shows_no_further_image(self):
        source = os.path.join(self.dir, "disposals.gif")
        make_animations.disposals(source)
        earlier = os.path.join(self.dir, "part.gif")
        for script, status, message in (
                ("key Esc\n", 0, "Aborting PART.GIF"),
                (drag((10, 10, 16, 30)), 5, "Invalid destination fragment - aborting"),
                ("key End\n", 5, "Aborting PART.GIF")):
            with self.subTest(message=message, status=status):
                spit(earlier, b"earlier")
                got, console = run(self.dir, "disposals", None, script=script)
                self.assertEqual(got, status, console)
                self.assertIn(message, console)
                self.assertEqual(console.count("Dithering"), 1, console)
                self.assertEqual(slurp(earlier), b"earlier")

    def test_a_destination_that_cannot_be_made_is_refused(self):
        source = os.path.join(self.dir, "disposals.gif")
        rect = make_animations.disposals(source)
        os.mkdir(os.path.join(self.dir, "part.gif"))
        status, console = run(self.dir, "disposals", rect)
        self.assertEqual(status, 5, console)
        self.assertIn("Error 1 creating PART.GIF", console)
        self.assertTrue(os.path.isdir(os.path.join(self.dir, "part.gif")))

    def test_a_damaged_later_image_fails_the_whole_save(self):
        source = os.path.join(self.dir, "screencast.gif")
        rect = make_animations.screencast(source, count=40)
        whole = slurp(source)
        at = self.image_offset(whole, 30)
        # The file cut inside the 30th image's data, or a block there that
        # starts with no introducer.
        for damaged, status, message in (
                (whole[:at + 14], 1, "Fatal error - Error reading data in image 30"),
                (whole[:at] + b"\0" + whole[at + 1:], 4, "Error code 3 unpacking SCREENCAST.GIF")):
            with self.subTest(message=message):
                spit(source, damaged)
                earlier = os.path.join(self.dir, "part.gif")
                spit(earlier, b"earlier")
                got, console = run(self.dir, "screencast", rect)
                self.assertEqual(got, status, console)
                self.assertIn(message, console)
                self.assertEqual(slurp(earlier), b"earlier")
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 ["part.gif", "screencast.gif", "script"])

    def test_a_full_disk_keeps_the_earlier_file(self):
        source = os.path.join(self.dir, "screencast.gif")
        rect = make_animations.screencast(source, count=60)
        status, console = run(self.dir, "screencast", rect, dest="whole")
        self.assertEqual(status, 0, console)
        whole = os.path.getsize(os.path.join(self.dir, "whole.gif"))
        os.remove(os.path.join(self.dir, "whole.gif"))
        earlier = os.path.join(self.dir, "part.gif")
        # Full in the header, in an image, and at the trailer's last byte.
        for free, error in (("20", 2), ("900", 3), (str(whole - 1), 3)):
            with self.subTest(free=free):
                spit(earlier, b"earlier")
                status, console = run(self.dir, "screencast", rect,
                                      env={"SNIPORA_DISK_FREE": free})
                self.assertEqual(status, 5, console)
                self.assertIn(f"Error {error} creating PART.GIF", console)
                self.assertEqual(slurp(earlier), b"earlier")
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 ["part.gif", "screencast.gif", "script"])

    def test_images_kept_in_ems_give_the_same_file(self):
        source = os.path.join(self.dir, "screencast.gif")
        rect = make_animations.screencast(source, count=30)
        files = []
        for conv_kb, dest in (("560", "conventional"), ("4", "ems")):
            status, console = run(self.dir, "screencast", rect, dest=dest,
                                  env={"SNIPORA_CONV_KB": conv_kb})
            self.assertEqual(status, 0, console)
            files.append(slurp(os.path.join(self.dir, dest + ".gif")))
        self.assertEqual(files[0], files[1])

    def test_ctrl_break_while_writing_keeps_the_earlier_file(self):
        # The source comes through a pipe that goes silent four fifths of
        # the way, after the file has been begun: Ctrl-Break (SIGINT) then.
        # DOS reads a pipe 64 KB at a time, so the source is larger.
        source = os.path.join(self.dir, "screencast.gif")
        rect = make_animations.screencast(source, count=3000, size=(640, 400))
        data = slurp(source)
        os.remove(source)
        os.mkfifo(source)
        earlier = os.path.join(self.dir, "part.gif")
        spit(earlier, b"earlier")
        with open(os.path.join(self.dir, "script"), "w") as f:
            f.write(drag(rect))
        env = dict(os.environ, SNIPORA_CONSOLE="stderr", SNIPORA_DISPLAY="none",
                   SNIPORA_INPUT=os.path.join(self.dir, "script"))
        p = subprocess.Popen([SNIPORA, "screencast", "part", "/ALL"], cwd=self.dir, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            with open(source, "wb") as pipe:
                pipe.write(data[:len(data) * 4 // 5])
                pipe.flush()
                deadline = time.monotonic() + 60
                while not any("snipora-partial" in n for n in os.listdir(self.dir)):
                    self.assertLess(time.monotonic(), deadline, "the file was never begun")
                    time.sleep(0.05)
                p.send_signal(signal.SIGINT)
                out, console = (b.decode("utf-8", "replace") for b in p.communicate(timeout=60))
        finally:
            p.kill()
        self.assertEqual(p.returncode, 6, console)
        self.assertIn("[ Program Aborted ]", out)
        self.assertEqual(slurp(earlier), b"earlier")
        self.assertEqual(sorted(os.listdir(self.dir)), ["part.gif", "screencast.gif", "script"])

    @staticmethod
    def image_offset(data, number):
        """Where the number-th image's descriptor starts, walking the blocks."""
        pos = 13 + (3 << ((data[10] & 7) + 1) if data[10] & 0x80 else 0)
        seen = 0
        while True:
            if data[pos] == 0x21:
                pos += 2
                while data[pos]:
                    pos += 1 + data[pos]
                pos += 1
                continue
            assert data[pos] == 0x2C
            seen += 1
            if seen == number:
                return pos
            flags = data[pos + 9]
            pos += 10 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0) + 1
            while data[pos]:
                pos += 1 + data[pos]
            pos += 1


if __name__ == "__main__":
    SNIPORA = os.path.abspath(sys.argv.pop(1))
    if not shutil.which("convert"):
        print("ImageMagick is not installed; ./test.sh installs it")
        sys.exit(77)
    unittest.main()
