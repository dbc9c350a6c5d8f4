#!/usr/bin/env python3
"""Time and peak memory of the helper serving one 20 MB request of each shape,
through the line protocol and through --mcp, side by side in one run.

    python3 bench/request_shapes.py build/tapwright-mirroring [--runs 3] [--mb 20] [--only mcp|line]

Each request is fed from a file as standard input to a fresh helper process
(DISPLAY unset): for the line protocol one line, for --mcp an initialize for
2025-03-26 (the version with batches) and then the message. The time is the
whole process, start to exit, the median of --runs; the peak RSS is the
process's own, from a separate run. Ratios are to the first shape of the same
front end, a request whose one unread member is a long string; "x line" is the
peak RSS over the request's size.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

WIDE = "123456789012345678901234567890"
INITIALIZE = ('{"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26",'
              '"capabilities":{},"clientInfo":{"name":"bench","version":"1"}}}\n')


def repeated(unit, size):
    return ",".join([unit] * (size // (len(unit) + 1)))


def members(names, size):
    # As many "name":0 members as fit.
    out, total, i = [], 0, 0
    while total < size:
        member = '"%s":0' % names(i)
        out.append(member)
        total += len(member) + 1
        i += 1
    return "{" + ",".join(out) + "}"


def payloads(size):
    """(name, JSON text) of the value that gives a request its shape."""
    yield "a long string", '"%s"' % ("A" * size)
    yield "[0,0,...]", "[" + repeated("0", size) + "]"
    yield "[{},{},...]", "[" + repeated("{}", size) + "]"
    yield "[[[[[]]]],...] nesting", "[" + repeated("[[[[]]]]", size) + "]"
    yield "members named 0..ffff (hex)", members(lambda i: "%x" % i, size)
    yield "members named k0, k1, ...", members(lambda i: "k%d" % i, size)
    yield "[1.5e-300,...] numbers", "[" + repeated("1.5e-300", size) + "]"
    yield "[wide integer,...]", "[" + repeated(WIDE, size) + "]"
    yield "escapes \\u00e9\\ud83d (lone)", '"%s"' % ("\\u00e9\\ud83d" * (size // 12))


def line_requests(size):
    for name, value in payloads(size):
        cmd = "status" if name == "a long string" else "nope"
        yield name, '{"cmd":"%s","id":1,"pad":%s}' % (cmd, value)
    yield "[0,0,...] as the id", '{"cmd":"nope","id":[%s]}' % repeated("0", size)
    yield "a wide integer as the id", '{"cmd":"nope","id":%s}' % ("9" * size)
    yield "a string as the id", '{"cmd":"nope","id":"%s"}' % ("A" * size)
    yield "type of a long text", '{"cmd":"type","id":1,"text":"%s"}' % ("A" * size)


def mcp_requests(size):
    for name, value in payloads(size):
        yield name, '{"jsonrpc":"2.0","id":1,"method":"ping","params":{"pad":%s}}' % value
    yield "[0,0,...] as the id", '{"jsonrpc":"2.0","id":[%s],"method":"ping"}' % repeated("0", size)
    yield "a wide integer as the id", '{"jsonrpc":"2.0","id":%s,"method":"ping"}' % ("9" * size)
    yield "a string as the id", '{"jsonrpc":"2.0","id":"%s","method":"ping"}' % ("A" * size)
    yield "type of a long text", ('{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"type",'
                                  '"arguments":{"text":"%s"}}}' % ("A" * size))
    yield "batch [{},{},...]", "[" + repeated("{}", size) + "]"
    ping = '{"jsonrpc":"2.0","id":%s,"method":"ping","params":{"pad":"%s"}}'
    yield "batch of 100 pings, wide ids", "[" + ",".join(ping % (WIDE, "A" * (size // 100)) for _ in range(100)) + "]"


def run_once(command, path, env, timeout):
    with open(path, "rb") as stdin:
        start = time.perf_counter()
        try:
            out = subprocess.run(command, stdin=stdin, stdout=subprocess.PIPE, env=env, timeout=timeout)
        except subprocess.TimeoutExpired:
            return None, None
        return time.perf_counter() - start, out.stdout


def peak_rss_kib(command, path, env, timeout):
    # ru_maxrss of waited-for children is the largest of them, so measure in a
    # fresh interpreter that runs only this one child.
    code = (
        "import resource,subprocess,sys\n"
        "subprocess.run(sys.argv[2:], stdin=open(sys.argv[1],'rb'), stdout=subprocess.DEVNULL, timeout=%d)\n"
        "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n" % timeout
    )
    try:
        out = subprocess.run([sys.executable, "-c", code, path] + command, env=env, capture_output=True,
                             text=True, check=True)
    except subprocess.CalledProcessError:
        return None
    return int(out.stdout.strip())


def measure(command, text, runs, env, timeout, tmp):
    """(median seconds, peak RSS KiB, reply) or None when it hung."""
    path = os.path.join(tmp, "input.jsonl")
    with open(path, "w") as f:
        f.write(text)
    times = []
    reply = b""
    for _ in range(runs):
        seconds, reply = run_once(command, path, env, timeout)
        if seconds is None:
            return None
        times.append(seconds)
    return statistics.median(times), peak_rss_kib(command, path, env, timeout), reply


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("helper", nargs="?", default="build/tapwright-mirroring")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--mb", type=float, default=20)
    parser.add_argument("--only", choices=["line", "mcp"])
    parser.add_argument("--timeout", type=int, default=120, help="seconds before a run counts as hung")
    args = parser.parse_args()
    helper = os.path.abspath(args.helper)
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    size = int(args.mb * 1024 * 1024)

    fronts = [("line", [helper], lambda s: line_requests(s), ""),
              ("mcp", [helper, "--mcp"], lambda s: mcp_requests(s), INITIALIZE)]
    print("%g MB requests; time and peak RSS, ratios to the long string of the same front end" % args.mb)
    print("%-6s %-32s %9s %8s %9s %7s  %s" % ("front", "shape", "time", "x string", "peak RSS", "x line",
                                               "reply"))
    with tempfile.TemporaryDirectory() as tmp:
        for front, command, requests, prefix in fronts:
            if args.only and args.only != front:
                continue
            reference = None
            for name, request in requests(size):
                result = measure(command, prefix + request + "\n", args.runs, env, args.timeout, tmp)
                if result is None:
                    print("%-6s %-32s %9s" % (front, name, "> %ds" % args.timeout))
                    continue
                median, rss, reply = result
                reference = reference or median
                last = reply.strip().split(b"\n")[-1] if reply.strip() else b""
                summary = last[:44].decode(errors="replace") + ("..." if len(last) > 44 else "")
                print("%-6s %-32s %8.3fs %7.1fx %5.0f MiB %6.2fx  %s" %
                      (front, name, median, median / reference, (rss or 0) / 1024,
                       (rss or 0) / (len(request) / 1024), summary), flush=True)


if __name__ == "__main__":
    main()
