#!/usr/bin/env python3
"""Request-channel benchmarks: the whole helper process against an equivalent
Python loop, fed the same input through a pipe, side by side in one run.

    python3 bench/channel.py build/tapwright-mirroring

1. large lines: 20 lines of {"cmd":"status","id":N,"pad":"<10 MB of base64>"}
2. small lines: 100,000 unknown-command lines
3. peak memory while serving one 100 MB line
"""
import base64
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

PYTHON_LOOP = r'''
import json, sys
out = sys.stdout
for line in sys.stdin.buffer:
    try:
        request = json.loads(line)
    except ValueError:
        out.write(json.dumps({"ok": False, "error": "Invalid JSON request."}) + "\n"); out.flush(); continue
    if not isinstance(request, dict):
        out.write(json.dumps({"ok": False, "error": "Invalid JSON request."}) + "\n"); out.flush(); continue
    reply = {"id": request.get("id"), "ok": False, "error": "Unknown command \"%s\"." % request.get("cmd")}
    out.write(json.dumps(reply) + "\n")
    out.flush()
'''


def run(command, input_path, env=None):
    with open(input_path, "rb") as stdin:
        start = time.perf_counter()
        subprocess.run(command, stdin=stdin, stdout=subprocess.DEVNULL, env=env, check=True)
        return time.perf_counter() - start


def median_of(command, input_path, runs, env=None):
    return statistics.median(run(command, input_path, env) for _ in range(runs))


def peak_rss_kib(command, input_path, env):
    # ru_maxrss of waited-for children is the largest of them, so measure in a
    # fresh interpreter that runs only this one child.
    code = (
        "import resource,subprocess,sys\n"
        "subprocess.run(sys.argv[2:], stdin=open(sys.argv[1],'rb'), stdout=subprocess.DEVNULL, check=True)\n"
        "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n"
    )
    out = subprocess.run([sys.executable, "-c", code, input_path] + command, env=env,
                         capture_output=True, text=True, check=True)
    return int(out.stdout.strip())


def main():
    helper = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/tapwright-mirroring")
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    python = [sys.executable, "-c", PYTHON_LOOP]
    with tempfile.TemporaryDirectory() as tmp:
        pad = base64.b64encode(os.urandom(10 * 1024 * 1024 * 3 // 4)).decode()
        large = os.path.join(tmp, "large.jsonl")
        with open(large, "w") as f:
            for n in range(20):
                f.write('{"cmd":"status","id":%d,"pad":"%s"}\n' % (n, pad))
        small = os.path.join(tmp, "small.jsonl")
        with open(small, "w") as f:
            for n in range(100000):
                f.write('{"cmd":"nope","id":%d}\n' % n)
        huge = os.path.join(tmp, "huge.jsonl")
        with open(huge, "w") as f:
            f.write('{"cmd":"status","id":1,"pad":"%s"}\n' % ("A" * (100 * 1024 * 1024)))

        print("%-44s %10s %10s %8s" % ("case (median of 5)", "helper", "python", "ratio"))
        for name, path in (("20 lines of 10 MB", large), ("100,000 unknown-command lines", small)):
            h = median_of([helper], path, 5, env)
            p = median_of(python, path, 5, env)
            print("%-44s %9.3fs %9.3fs %7.1fx" % (name, h, p, p / h))
        rss = peak_rss_kib([helper], huge, env)
        size_kib = os.path.getsize(huge) / 1024
        print("peak RSS serving a 100 MB line: %.0f MiB = %.2f x the line" % (rss / 1024, rss / size_kib))


if __name__ == "__main__":
    main()
