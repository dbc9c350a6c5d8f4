#!/usr/bin/env python3
"""`screenshot` of a 1170 x 2532 stand-in on Xvfb, whole request to reply,
against ImageMagick's `import -window <id> png:-` on the same window.

    python3 bench/capture_screenshot.py build [--runs 15]

The helper runs once for all requests; its first capture of the window (which
redirects it and waits for the app to repaint) is shown apart."""
import argparse
import base64
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from capture_common import Helper, Xvfb, load_average, median_ms, start_standin, timed  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()
    build_dir = os.path.abspath(args.build_dir)

    with Xvfb(1300, 2700) as xvfb:
        window = start_standin(xvfb, build_dir, 1170, 2532)
        helper = Helper(build_dir, xvfb.env)
        reply, first = helper.request({"cmd": "screenshot", "id": 0})
        if not reply.get("ok"):
            sys.exit("screenshot failed: %s" % reply)
        times = []
        for n in range(args.runs):
            reply, elapsed = helper.request({"cmd": "screenshot", "id": n + 1})
            times.append(elapsed)
        helper.close()
        ours = len(base64.b64decode(reply["png"]))

        import_times = []
        for _ in range(args.runs):
            out, elapsed = timed(["import", "-window", window, "png:-"], env=xvfb.env)
            import_times.append(elapsed)
        theirs = len(out)

    print("screenshot of a %dx%d window, median of %d (load average %s)"
          % (reply["width"], reply["height"], args.runs, load_average()))
    print("%-36s %10s %12s" % ("", "time", "PNG bytes"))
    print("%-36s %8.1fms %12d" % ("helper, first capture of the window", first * 1000, ours))
    print("%-36s %8.1fms %12d" % ("helper, request to reply", median_ms(times), ours))
    print("%-36s %8.1fms %12d" % ("import -window <id> png:-", median_ms(import_times), theirs))
    print("time ratio %.3f (target at most 0.333), size ratio %.2f (target at most 1.5)"
          % (median_ms(times) / median_ms(import_times), ours / theirs))


if __name__ == "__main__":
    main()
