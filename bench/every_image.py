#!/usr/bin/python3
"""Cutting a screencast of many small delta frames with /ALL, beside
gifsicle --crop on the same file and rectangle: each whole process's CPU
time (user + system, best of five, from wait4's rusage) and its largest
resident set, for screencasts of several lengths.

    bench/every_image.py [BUILD]   (default build-bench, a Release build)"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "animations"))
import make_animations  # noqa: E402

RUNS = 5


def max_rss(argv, env):
    """Through /usr/bin/time: a child forked from Python would count
    Python's own pages, which the fork copied before the exec."""
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", "rss", *argv], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return int(open("rss").read().split()[-1])


def best_of(argv, env=None):
    best = None
    for _ in range(RUNS):
        with open("console", "w") as console:
            p = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=console)
            _, status, usage = os.wait4(p.pid, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"{argv} failed: {open('console', errors='replace').read()[-300:]}")
        cpu = usage.ru_utime + usage.ru_stime
        best = cpu if best is None else min(best, cpu)
    return best, max_rss(argv, env)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build-bench")
    snipora = os.path.abspath(os.path.join(build, "snipora"))
    print(f"{'screencast':>20} {'ours ms':>9} {'gifsicle ms':>12} {'ratio':>6} "
          f"{'ours RSS KB':>12} {'gifsicle KB':>12}")
    with tempfile.TemporaryDirectory() as work:
        os.chdir(work)
        # The screen must hold the drag: pictures no larger than the VGA's.
        for frames, size in ((100, (640, 400)), (783, (640, 400)), (3000, (640, 400))):
            x0, y0, x1, y1 = make_animations.screencast("cast.gif", frames, size=size)
            with open("script", "w") as f:
                f.write(f"move {x0} {y0}\npress\nmove {x1} {y1}\nrelease\nkey End\n")
            env = dict(os.environ, SNIPORA_DISPLAY="none", SNIPORA_CONSOLE="stderr",
                       SNIPORA_INPUT="script")
            ours, ours_rss = best_of([snipora, "cast", "part", "/ALL"], env)
            crop = f"{x0},{y0}+{x1 - x0 + 1}x{y1 - y0 + 1}"
            peer, peer_rss = best_of(["/usr/bin/gifsicle", "--crop", crop, "cast.gif",
                                      "-o", "peer.gif"])
            name = f"{frames} x {size[0]}x{size[1]}"
            print(f"{name:>20} {ours * 1000:9.1f} {peer * 1000:12.1f} {ours / peer:6.2f} "
                  f"{ours_rss:12d} {peer_rss:12d}")


if __name__ == "__main__":
    main()
