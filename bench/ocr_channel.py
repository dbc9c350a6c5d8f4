#!/usr/bin/env python3
"""The cost of a 10 MB `ocr` line before recognition starts: the helper's
reading, parsing and base64 decoding (micro_bench's BM_OcrChannel) against
Python's json.loads plus base64.b64decode(validate=True) on the same line.

    python3 bench/ocr_channel.py build [--runs 21]
"""
import argparse
import base64
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=21)
    args = parser.parse_args()
    bench = os.path.join(os.path.abspath(args.build_dir), "bench", "micro_bench")

    payload = base64.b64encode(os.urandom(10 * 1000 * 1000 * 3 // 4)).decode()
    line = ('{"cmd":"ocr","id":1,"png":"%s"}\n' % payload).encode()
    python = []
    for _ in range(args.runs):
        start = time.perf_counter()
        request = json.loads(line)
        png = base64.b64decode(request["png"], validate=True)
        python.append(time.perf_counter() - start)
    assert len(png) == 10 * 1000 * 1000 * 3 // 4

    with tempfile.NamedTemporaryFile(suffix=".jsonl") as f:
        f.write(line)
        f.flush()
        out = subprocess.run([bench, "--benchmark_filter=^BM_OcrChannel", "--benchmark_format=json",
                              "--benchmark_repetitions=%d" % args.runs,
                              "--benchmark_report_aggregates_only=true"],
                             env=dict(os.environ, TAPWRIGHT_OCR_LINE=f.name), capture_output=True, text=True,
                             check=True).stdout
    results = json.loads(out)["benchmarks"]
    helper = next(b for b in results if b.get("aggregate_name") == "median")
    helper_ms = helper["real_time"]  # the benchmark reports milliseconds
    python_ms = statistics.median(python) * 1000

    print("a %.1f MB ocr line, medians (load average %.2f %.2f %.2f)" % ((len(line) / 1e6,) + os.getloadavg()))
    print("%-58s %9.1f ms" % ("helper: read + parse + base64 decode", helper_ms))
    print("%-58s %9.1f ms" % ("python: json.loads + base64.b64decode(validate=True)", python_ms))
    print("ratio %.3f (target at most 0.2)" % (helper_ms / python_ms))


if __name__ == "__main__":
    main()
