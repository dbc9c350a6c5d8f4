#!/usr/bin/env python3
"""The trace viewer with a long session: writes a trace of 2,000 steps and 500
screenshots (each with 40 OCR boxes, taps between them) beside the viewer page
the helper writes, then times it in Debian's headless chromium through
tests/browser/time_viewer.mjs (`npm ci` in tests/browser first).

    python3 bench/trace_viewer_load.py [--steps 2000] [--presses 100]

Prints the time to open the page and list every step, the time per arrow key
as the driver sees it (round trip and a frame included) and the page's own
share of it (the selection moved and laid out)."""
import argparse
import json
import os
import shutil
import subprocess
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def write_trace(directory, steps):
    os.makedirs(os.path.join(directory, "images"))
    shutil.copy(os.path.join(REPO, "src", "trace", "viewer.html"), os.path.join(directory, "index.html"))
    with open(os.path.join(REPO, "docs", "trace-viewer.png"), "rb") as f:
        png = f.read()
    per_chunk = 100
    lines = ["  session(" + json.dumps({"started": "2026-12-17T07:00:00.000Z", "frontEnd": "lines",
                                        "typedText": False, "maxMegabytes": 1024,
                                        "stepsPerChunk": per_chunk}) + ");"]
    chunk = 1

    def flush():
        with open(os.path.join(directory, "steps-%06d.js" % chunk), "w") as out:
            out.write("\n".join(lines) + "\n")

    for i in range(steps):
        step = {"step": i + 1, "command": ["screenshot", "tap", "ocr", "swipe"][i % 4], "arrived": i * 300000,
                "started": i * 300000, "ended": i * 300000 + 250000, "request": '{"cmd":"tap","x":100,"y":200}',
                "reply": '{"ok":true}', "ok": True}
        if i % 4 == 0:
            name = "images/%032x.png" % i
            with open(os.path.join(directory, name), "wb") as out:
                out.write(png)
            step["images"] = [{"file": name, "width": 1280, "height": 860, "kind": "screenshot"}]
            step["recognitions"] = [{"file": name, "elements": [
                {"label": "Label %d" % k, "x": 30 * k, "y": 20 * k, "width": 80, "height": 18, "confidence": 0.9}
                for k in range(40)]}]
        if i % 4 == 1:
            step["gestures"] = [{"window": {"x": 0, "y": 0, "width": 1280, "height": 860}, "scale": 1,
                                 "events": [{"type": t, "at": 0, "screen": [100, 200], "pixel": [100, 200]}
                                            for t in ("moved", "down", "up")]}]
        lines.append("  record(" + json.dumps(step) + ");")
        if (i + 1) % per_chunk == 0:
            flush()
            chunk += 1
            lines = []
    flush()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--steps", type=int, default=2000)
    parser.add_argument("--presses", type=int, default=100)
    args = parser.parse_args()
    root = tempfile.mkdtemp(prefix="trace-viewer-")
    try:
        trace = os.path.join(root, "trace")
        write_trace(trace, args.steps)
        out = subprocess.run(["node", os.path.join(REPO, "tests", "browser", "time_viewer.mjs"), trace,
                              str(args.presses)], capture_output=True, text=True, check=True).stdout
        report = json.loads(out.strip().splitlines()[-1])
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("%d steps, %d screenshots: open %d ms, arrow key %.1f ms (page's own share %.2f ms), console errors %d"
          % (report["steps"], (args.steps + 3) // 4, report["openMs"], report["perPressMs"], report["perSelectMs"],
             len(report["errors"])))


if __name__ == "__main__":
    main()
