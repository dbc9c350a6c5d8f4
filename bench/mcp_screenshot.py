#!/usr/bin/env python3
"""The MCP layer's cost on a screenshot: the same window captured through
`--mcp` (tools/call screenshot) and through the line protocol, request to
answer line, the two helpers taking turns so that load hits both alike.

    python3 bench/mcp_screenshot.py build [--runs 41]

Target: the MCP median at most 5% above the line protocol's."""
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=41)
    args = parser.parse_args()
    build_dir = os.path.abspath(args.build_dir)

    with Xvfb(1300, 2700) as xvfb:
        start_standin(xvfb, build_dir, 1170, 2532)
        line = Process(build_dir, xvfb.env, [])
        mcp = Process(build_dir, xvfb.env, ["--mcp"])
        init, _, _ = mcp.ask({"jsonrpc": "2.0", "id": 0, "method": "initialize",
                              "params": {"protocolVersion": "2025-06-18", "capabilities": {},
                                         "clientInfo": {"name": "bench", "version": "1"}}})
        assert init["result"]["protocolVersion"] == "2025-06-18", init
        mcp.process.stdin.write(b'{"jsonrpc":"2.0","method":"notifications/initialized"}\n')

        def line_shot(n):
            reply, elapsed, size = line.ask({"cmd": "screenshot", "id": n})
            assert reply.get("ok"), reply
            return elapsed, size

        def mcp_shot(n):
            reply, elapsed, size = mcp.ask({"jsonrpc": "2.0", "id": n, "method": "tools/call",
                                            "params": {"name": "screenshot", "arguments": {}}})
            assert not reply["result"].get("isError"), reply
            return elapsed, size

        # The first capture of the window by each process waits for a repaint.
        line_shot(0)
        mcp_shot(1)
        line_times, mcp_times = [], []
        for n in range(args.runs):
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
        line.close()
        mcp.close()

    line_ms, mcp_ms = median_ms(line_times), median_ms(mcp_times)
    print("screenshot of a 1170x2532 window, median of %d each, taking turns (load average %s)"
          % (args.runs, load_average()))
    print("%-28s %10s %10s %12s" % ("", "median", "quartiles", "answer bytes"))
    for name, times, size in (("line protocol", line_times, line_size), ("MCP tools/call", mcp_times, mcp_size)):
        q = statistics.quantiles(times, n=4)
        print("%-28s %8.1fms %4.0f-%-4.0fms %12d" % (name, median_ms(times), q[0] * 1000, q[2] * 1000, size))
    print("MCP / line protocol: %.3f (target at most 1.050)" % (mcp_ms / line_ms))


if __name__ == "__main__":
    main()
