#!/usr/bin/env python3
"""Time and peak memory of the helper serving one 20 MB request line, for lines
of different shapes, side by side in one run.

    python3 bench/request_shapes.py build/tapwright-mirroring [--runs 3] [--mb 20]

Each line is fed from a file as standard input to a fresh helper process
(DISPLAY unset); the time is the whole process, start to exit, the median of
--runs; the peak RSS is the process's own, from a separate run. The ratios are
to the first shape, a line that is one long string.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

WIDE = '"w":123456789012345678901234567890,'


def repeated(unit, size):
    return ",".join([unit] * (size // (len(unit) + 1)))


def shapes(size):
    text = "A" * size
    zeros = "[" + repeated("0", size) + "]"
    objects = "[" + repeated("{}", size) + "]"
    base = [
        ("a long string", '{"cmd":"status","id":1,"pad":"%s"}' % text),
        ("[0,0,...] not read", '{"cmd":"nope","id":1,"pad":%s}' % zeros),
        ("[{},{},...] not read", '{"cmd":"nope","id":1,"pad":%s}' % objects),
        ("[0,0,...] as the id", '{"cmd":"nope","id":%s}' % zeros),
        ("[{},{},...] as the id", '{"cmd":"nope","id":%s}' % objects),
    ]
    for name, line in base:
        yield name, line
    for name, line in base:
        yield name + ", wide integer", "{" + WIDE + line[1:]


def run_once(helper, path, env, timeout):
    with open(path, "rb") as stdin:
        start = time.perf_counter()
        try:
            out = subprocess.run([helper], stdin=stdin, stdout=subprocess.PIPE, env=env, timeout=timeout)
        except subprocess.TimeoutExpired:
            return None, None
        return time.perf_counter() - start, out.stdout


def peak_rss_kib(helper, path, env, timeout):
    # ru_maxrss of waited-for children is the largest of them, so measure in a
    # fresh interpreter that runs only this one child.
    code = (
        "import resource,subprocess,sys\n"
        "subprocess.run(sys.argv[2:], stdin=open(sys.argv[1],'rb'), stdout=subprocess.DEVNULL, timeout=%d)\n"
        "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n" % timeout
    )
    try:
        out = subprocess.run([sys.executable, "-c", code, path, helper], env=env, capture_output=True, text=True,
                             check=True)
    except subprocess.CalledProcessError:
        return None
    return int(out.stdout.strip())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("helper", nargs="?", default="build/tapwright-mirroring")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--mb", type=float, default=20)
    parser.add_argument("--timeout", type=int, default=120, help="seconds before a run counts as hung")
    args = parser.parse_args()
    helper = os.path.abspath(args.helper)
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    size = int(args.mb * 1024 * 1024)

    print("%-38s %9s %8s %9s %8s  %s" % ("20 MB line" if args.mb == 20 else "%g MB line" % args.mb,
                                          "time", "x string", "peak RSS", "x line", "reply"))
    reference = None
    with tempfile.TemporaryDirectory() as tmp:
        for name, line in shapes(size):
            path = os.path.join(tmp, "line.jsonl")
            with open(path, "w") as f:
                f.write(line + "\n")
            times = []
            reply = b""
            for _ in range(args.runs):
                seconds, reply = run_once(helper, path, env, args.timeout)
                if seconds is None:
                    break
                times.append(seconds)
            line_kib = len(line) / 1024
            if len(times) < args.runs:
                print("%-38s %9s" % (name, "> %ds" % args.timeout))
                continue
            median = statistics.median(times)
            reference = reference or median
            rss = peak_rss_kib(helper, path, env, args.timeout)
            summary = reply[:40].decode(errors="replace") + ("..." if len(reply) > 40 else "")
            print("%-38s %8.3fs %7.1fx %6.0f MiB %7.2fx  %s" %
                  (name, median, median / reference, rss / 1024, rss / line_kib, summary.strip()))


if __name__ == "__main__":
    main()
