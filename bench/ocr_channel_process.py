#!/usr/bin/env python3
"""Ten `ocr` lines of 10 MB each (base64 of bytes that are no image) through
the whole helper process, start to exit with every reply read, against a
whole Python process that reads the same lines from its standard input, runs
json.loads and base64.b64decode(validate=True) on each and writes a reply line.
Both are run alternately, median of --runs. --without-huge-pages runs the
helper with transparent huge pages switched off for it (prctl
PR_SET_THP_DISABLE), as on a kernel that has none.

    python3 bench/ocr_channel_process.py build [--runs 7] [--without-huge-pages]
"""
import argparse
import base64
import ctypes
import json
import os
import statistics
import subprocess
import tempfile
import sys
import time

PYTHON_LOOP = r'''
import base64, json, sys
out = sys.stdout
for line in sys.stdin.buffer:
    request = json.loads(line)
    base64.b64decode(request["png"], validate=True)
    out.write(json.dumps({"id": request.get("id"), "ok": False, "error": "Could not decode the image for OCR."}) + "\n")
    out.flush()
'''


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--without-huge-pages", action="store_true")
    args = parser.parse_args()
    preexec = None
    if args.without_huge_pages:
        libc = ctypes.CDLL(None, use_errno=True)
        PR_SET_THP_DISABLE = 41

        def preexec():
            if libc.prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0:
                raise OSError(ctypes.get_errno(), "prctl(PR_SET_THP_DISABLE)")
    helper = os.path.join(os.path.abspath(args.build_dir), "tapwright-mirroring")
    lines = []
    for i in range(10):
        payload = base64.b64encode(os.urandom(10 * 1000 * 1000 * 3 // 4)).decode()
        lines.append(('{"cmd":"ocr","id":%d,"png":"%s"}\n' % (i, payload)).encode())
    data = b"".join(lines)
    ours, theirs = [], []
    with tempfile.TemporaryFile() as f:
        f.write(data)
        for _ in range(args.runs):
            f.seek(0)
            start = time.perf_counter()
            out = subprocess.run([helper], stdin=f, capture_output=True, check=True, preexec_fn=preexec).stdout
            ours.append(time.perf_counter() - start)
            assert out.count(b"\n") == 10, out[:200]
            f.seek(0)
            start = time.perf_counter()
            out = subprocess.run([sys.executable, "-c", PYTHON_LOOP], stdin=f, capture_output=True, check=True).stdout
            theirs.append(time.perf_counter() - start)
            assert out.count(b"\n") == 10, out[:200]
    o, t = statistics.median(ours), statistics.median(theirs)
    print("ten 10 MB ocr lines, medians of %d%s (load average %.2f %.2f %.2f)"
          % ((args.runs, ", helper without huge pages" if args.without_huge_pages else "") + os.getloadavg()))
    print("helper, whole process:                  %7.3f s" % o)
    print("python json.loads + b64decode process:  %7.3f s" % t)
    print("helper %.2fx faster (target at least 5x)" % (t / o))


if __name__ == "__main__":
    main()
