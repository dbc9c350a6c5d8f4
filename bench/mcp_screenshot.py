#!/usr/bin/env python3
"""The MCP screenshot against the line protocol's: the same window captured
through `--mcp` (tools/call screenshot: scaled to fit 1568 pixels and encoded
to fit 1,000,000 bytes) and through the line protocol (full size, PNG),
request to answer line, the two helpers taking turns so that load hits both
alike; for a plain 1170x2532 window and for an 800x1700 one full of photos.
Then how soon a ping is answered while a long press runs.

    python3 bench/mcp_screenshot.py build [--runs 41]

Targets: the MCP median at most 1.3 times the line protocol's; pings
answered within 50 ms during a call."""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from capture_common import Xvfb, load_average, median_ms, start_standin  # noqa: E402


class Process:
    def __init__(self, build_dir, env, arguments):
        self.process = subprocess.Popen([os.path.join(build_dir, "tapwright-mirroring")] + arguments, env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def ask(self, obj):
        line = (json.dumps(obj) + "\n").encode()
        start = time.perf_counter()
        self.process.stdin.write(line)
        self.process.stdin.flush()
        answer = self.process.stdout.readline()
        elapsed = time.perf_counter() - start
        return json.loads(answer), elapsed, len(answer)

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


def ping_during_call(mcp, runs):
    """Pings every 100 ms while a long press of runs/10 seconds holds; their answer times."""
    hold_ms = max(1000, runs * 100)
    mcp.process.stdin.write((json.dumps({"jsonrpc": "2.0", "id": "hold", "method": "tools/call",
                                         "params": {"name": "long_press",
                                                    "arguments": {"x": 300, "y": 300, "ms": hold_ms}}}) + "\n").encode())
    mcp.process.stdin.flush()
    time.sleep(0.3)
    times = []
    for n in range(runs):
        start = time.perf_counter()
        mcp.process.stdin.write(('{"jsonrpc":"2.0","id":"p%d","method":"ping"}\n' % n).encode())
        mcp.process.stdin.flush()
        while True:
            answer = json.loads(mcp.process.stdout.readline())
            if answer.get("id") == "p%d" % n:
                break
        times.append(time.perf_counter() - start)
        time.sleep(0.1)
    while json.loads(mcp.process.stdout.readline()).get("id") != "hold":
        pass
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=41)
    args = parser.parse_args()
    for width, height, extra in ((1170, 2532, []), (800, 1700, ["--photos"])):
        compare(os.path.abspath(args.build_dir), args.runs, width, height, extra)


def compare(build_dir, runs, width, height, extra):
    with Xvfb(1300, 2700) as xvfb:
        start_standin(xvfb, build_dir, width, height, extra)
        line = Process(build_dir, xvfb.env, [])
        mcp = Process(build_dir, xvfb.env, ["--mcp"])
        init, _, _ = mcp.ask({"jsonrpc": "2.0", "id": 0, "method": "initialize",
                              "params": {"protocolVersion": "2025-06-18", "capabilities": {},
                                         "clientInfo": {"name": "bench", "version": "1"}}})
        assert init["result"]["protocolVersion"] == "2025-06-18", init
        mcp_format = None
        mcp.process.stdin.write(b'{"jsonrpc":"2.0","method":"notifications/initialized"}\n')

        def line_shot(n):
            reply, elapsed, size = line.ask({"cmd": "screenshot", "id": n})
            assert reply.get("ok"), reply
            return elapsed, size

        def mcp_shot(n):
            reply, elapsed, size = mcp.ask({"jsonrpc": "2.0", "id": n, "method": "tools/call",
                                            "params": {"name": "screenshot", "arguments": {}}})
            assert not reply["result"].get("isError"), reply
            nonlocal mcp_format
            mcp_format = reply["result"]["structuredContent"]["format"]
            return elapsed, size

        # The first capture of the window by each process waits for a repaint.
        line_shot(0)
        mcp_shot(1)
        line_times, mcp_times = [], []
        for n in range(runs):
            # Alternate which goes first, so neither always follows the other.
            order = [(line_shot, line_times), (mcp_shot, mcp_times)]
            if n % 2:
                order.reverse()
            for shot, times in order:
                elapsed, size = shot(n + 2)
                times.append(elapsed)
                if shot is line_shot:
                    line_size = size
                else:
                    mcp_size = size
        pings = ping_during_call(mcp, runs)
        line.close()
        mcp.close()

    line_ms, mcp_ms = median_ms(line_times), median_ms(mcp_times)
    print("screenshot of a %dx%d window%s, median of %d each, taking turns (load average %s)"
          % (width, height, " of photos" if extra else "", runs, load_average()))
    print("%-28s %10s %10s %12s" % ("", "median", "quartiles", "answer bytes"))
    for name, times, size in (("line protocol", line_times, line_size), ("MCP tools/call", mcp_times, mcp_size)):
        q = statistics.quantiles(times, n=4)
        print("%-28s %8.1fms %4.0f-%-4.0fms %12d" % (name, median_ms(times), q[0] * 1000, q[2] * 1000, size))
    print("MCP image: %s" % mcp_format)
    print("MCP / line protocol: %.3f (target at most 1.3)" % (mcp_ms / line_ms))
    print("ping during a long press: median %.1f ms, slowest %.1f ms (target within 50 ms)"
          % (median_ms(pings), max(pings) * 1000))
    print()


if __name__ == "__main__":
    main()
