#!/usr/bin/env python3
"""`ocr` of a 1170 x 2532 stand-in screenshot, whole request to reply, against
the `tesseract <png> stdout` command run with OMP_THREAD_LIMIT=1 on the same
file, and the share of the command's words that the helper finds too. A page
of dense text of the same size (bench/data) is measured the same way.

    python3 bench/ocr_recognition.py build [--runs 7]

The helper loads its engines on the first request (shown apart); every request
recognises its image afresh."""
import argparse
import base64
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from capture_common import Helper, Xvfb, load_average, median_ms, start_standin, timed  # noqa: E402

def words(text):
    return [w for w in re.split(r"\s+", text) if w]


def measure(name, png_path, helper, runs):
    data = base64.b64encode(open(png_path, "rb").read()).decode()
    reply, first = helper.request({"cmd": "ocr", "id": 0, "png": data})
    if not reply.get("ok"):
        sys.exit("ocr failed: %s" % reply)
    ours = []
    for n in range(runs):
        reply, elapsed = helper.request({"cmd": "ocr", "id": n + 1, "png": data})
        ours.append(elapsed)
    found = words(" ".join(e["label"] for e in reply["elements"]))

    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    theirs = []
    for _ in range(runs):
        out, elapsed = timed(["tesseract", png_path, "stdout"], env=env)
        theirs.append(elapsed)
    reference = words(out.decode())
    remaining = list(found)
    matched = 0
    for word in reference:
        if word in remaining:
            remaining.remove(word)
            matched += 1
    coverage = matched / len(reference) if reference else 1.0
    print("%-22s %10.0fms %10.0fms %10.0fms %7.3f %6d %6d %8.1f%%"
          % (name, first * 1000, median_ms(ours), median_ms(theirs), median_ms(ours) / median_ms(theirs),
             len(reference), matched, coverage * 100))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    build_dir = os.path.abspath(args.build_dir)
    if not shutil.which("tesseract"):
        sys.exit("the tesseract command is missing (Debian package tesseract-ocr)")

    with tempfile.TemporaryDirectory() as tmp, Xvfb(1300, 2700) as xvfb:
        start_standin(xvfb, build_dir, 1170, 2532)
        helper = Helper(build_dir, xvfb.env)
        shot, _ = helper.request({"cmd": "screenshot"})
        if not shot.get("ok"):
            sys.exit("screenshot failed: %s" % shot)
        home = os.path.join(tmp, "home.png")
        with open(home, "wb") as f:
            f.write(base64.b64decode(shot["png"]))
        dense = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "dense_text_1170x2532.png")

        print("ocr, median of %d (load average %s); tesseract CLI with OMP_THREAD_LIMIT=1"
              % (args.runs, load_average()))
        print("%-22s %12s %12s %12s %7s %6s %6s %9s"
              % ("image", "first req", "helper", "tesseract", "ratio", "words", "found", "coverage"))
        measure("stand-in home screen", home, helper, args.runs)
        measure("dense text page", dense, helper, args.runs)
        helper.close()
    print("targets: ratio at most 0.75, coverage at least 95%")


if __name__ == "__main__":
    main()
