#!/usr/bin/env python3
"""What --trace adds to a request: two helpers side by side on one 1170 x 2532
stand-in on Xvfb, one plain and one recording into a fresh directory, sent the
same requests in turn (which one goes first alternates), whole request to
reply.

    python3 bench/trace_overhead.py build [--runs 25]

Every screenshot and every image sent to ocr is new to the recorder (a tap
between rounds changes what the stand-in shows), so each one is written as a
file: the dearest case. The targets: at most 5% more for a screenshot, at
most 1 ms more for any other request."""
import argparse
import base64
import os
import shutil
import struct
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from capture_common import Helper, Xvfb, load_average, median_ms, start_standin  # noqa: E402


def padded_png(png, size, n):
    """The PNG with a private ancillary chunk of `size` bytes (unique to `n`)
    after its header: a phone screenshot's weight in bytes, new each time, and
    read as the same picture."""
    payload = n.to_bytes(8, "big") + os.urandom(size - 8)
    chunk = struct.pack(">I", len(payload)) + b"tpWr" + payload
    chunk += struct.pack(">I", zlib.crc32(b"tpWr" + payload) & 0xFFFFFFFF)
    header_end = 8 + 8 + 13 + 4  # signature, IHDR length and type, its data, its CRC
    return png[:header_end] + chunk + png[header_end:]


def side_by_side(plain, traced, request, runs, before=None):
    """Median seconds of each helper for the request; `before(n)` runs first in each round."""
    plain_times, traced_times = [], []
    for n in range(runs):
        if before:
            before(n)
        req = request(n) if callable(request) else request
        pair = [(plain, plain_times), (traced, traced_times)]
        for helper, times in pair if n % 2 == 0 else reversed(pair):
            reply, elapsed = helper.request(req)
            if not reply.get("ok"):
                sys.exit("%s failed: %s" % (req.get("cmd"), reply))
            times.append(elapsed)
    return median_ms(plain_times), median_ms(traced_times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=25)
    args = parser.parse_args()
    build_dir = os.path.abspath(args.build_dir)
    trace_root = tempfile.mkdtemp(prefix="trace-bench-")
    trace_dir = os.path.join(trace_root, "trace")

    try:
        with Xvfb(1300, 2700) as xvfb:
            start_standin(xvfb, build_dir, 1170, 2532)
            plain = Helper(build_dir, xvfb.env, [])
            traced = Helper(build_dir, xvfb.env, ["--trace", trace_dir])
            for helper in (plain, traced):
                helper.request({"cmd": "screenshot", "id": 0})  # the first capture redirects the window

            def change_screen(n):
                # A tap at a new place changes what the stand-in shows.
                plain.request({"cmd": "tap", "x": 100 + 37 * n % 900, "y": 2200 + 11 * n % 200})

            rows = []
            rows.append(("screenshot (new image each time)",)
                        + side_by_side(plain, traced, {"cmd": "screenshot"}, args.runs, change_screen))

            with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "data",
                                   "dense_text_1170x2532.png"), "rb") as f:
                dense = f.read()

            def ocr_of_new_png(n):
                return {"cmd": "ocr", "png": base64.b64encode(padded_png(dense, 3_000_000, n)).decode()}

            rows.append(("ocr of a new 3 MB 1170x2532 PNG",)
                        + side_by_side(plain, traced, ocr_of_new_png, args.runs // 2))
            rows.append(("status",) + side_by_side(plain, traced, {"cmd": "status"}, args.runs * 4))
            rows.append(("tap",) + side_by_side(plain, traced, lambda n: {"cmd": "tap", "x": 300, "y": 2300},
                                                args.runs))
            rows.append(("type (5 characters)",)
                        + side_by_side(plain, traced, {"cmd": "type", "text": "abcde"}, args.runs // 2))
            plain.close()
            traced.close()
        images = len(os.listdir(os.path.join(trace_dir, "images")))
        size = sum(os.path.getsize(os.path.join(dirpath, f)) for dirpath, _, files in os.walk(trace_dir)
                   for f in files)
    finally:
        shutil.rmtree(trace_root, ignore_errors=True)

    print("--trace side by side, medians of %d rounds (load average %s)" % (args.runs, load_average()))
    print("%-34s %10s %10s %10s %8s" % ("request", "plain", "--trace", "added", "ratio"))
    for name, a, b in rows:
        print("%-34s %8.2fms %8.2fms %8.2fms %8.3f" % (name, a, b, b - a, b / a))
    print("trace: %d image files, %.1f MB in all" % (images, size / 1e6))


if __name__ == "__main__":
    main()
