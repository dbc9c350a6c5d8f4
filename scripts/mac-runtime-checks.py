#!/usr/bin/env python3
"""The run-time checks of the macOS helper that need a Mac but no person.

Run on a Mac with iPhone Mirroring open and connected to the iPhone, from the
terminal that holds the helper's two permissions (Screen Recording and
Accessibility) and Input Monitoring (for the event tap that times our own
events). It starts the helper, talks to it over its pipes and prints one line
per check:

    PASS|FAIL|SKIP|NOTE <check>: <what was measured>

and exits 1 when any check fails. What it does to the Mac and the phone:
it moves the iPhone Mirroring window onto each display in turn (and back where
it was), takes a screenshot on each, and swipes left and then right across the
middle of the phone's screen (as between home-screen pages). The screenshots
are kept in a folder it names, to be looked at. The README's "What a Mac must
settle" section says what to report.

Usage: scripts/mac-runtime-checks.py [--helper PATH] [--idle SECONDS]
  --helper  the helper to check (default: build/tapwright-mirroring)
  --idle    also check App Nap: after the first swipe, bring Finder to the
            front, leave the helper idle this long (600 is a good value), and
            time a second swipe

Needs only what macOS and the Xcode Command Line Tools bring (python3,
clang++, osascript, ioreg).
"""

import argparse
import base64
import json
import os
import re
import select
import struct
import subprocess
import sys
import tempfile
import time

BUNDLE_ID = "com.apple.ScreenContinuity"
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# A default swipe: 8 or more steps, one per full 16 ms of its 300 ms, so 18
# dragged events 16.666 ms apart, after a hold of 40 ms: the button is down
# for about 340 ms.
SWIPE_MS = 300
SWIPE_STEPS = 18
SWIPE_DOWN_MS = 40 + SWIPE_MS
# What a busy but awake Mac stays within; App Nap's timer coalescing stretches
# far past it.
SWIPE_DOWN_LIMIT_MS = 400
STEP_GAP_LIMIT_MS = 30
# Shift, Control, Option, Command, Caps Lock and Fn: none may ride on our events.
MODIFIER_FLAGS = 0x20000 | 0x40000 | 0x80000 | 0x100000 | 0x10000 | 0x800000

failures = 0


def report(status, check, detail):
    global failures
    if status == "FAIL":
        failures += 1
    print(f"{status} {check}: {detail}", flush=True)


class Helper:
    """The helper as an agent runs it: one request line out, one reply line back."""

    def __init__(self, path):
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.next_id = 0

    @property
    def pid(self):
        return self.process.pid

    def call(self, request, timeout=60):
        self.next_id += 1
        request = dict(request, id=self.next_id)
        self.process.stdin.write(json.dumps(request) + "\n")
        self.process.stdin.flush()
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        if not ready:
            raise RuntimeError(f"no reply to {request['cmd']} within {timeout} s")
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError(f"the helper ended during {request['cmd']}")
        return json.loads(line)

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


def run(arguments, **options):
    return subprocess.run(arguments, capture_output=True, text=True, **options)


def displays():
    """NSScreen's screens, in its order (the primary first), with their scale."""
    script = """
ObjC.import('AppKit');
var screens = $.NSScreen.screens, out = [];
for (var i = 0; i < screens.count; i++) {
  var screen = screens.objectAtIndex(i), f = screen.frame;
  out.push({x: f.origin.x, y: f.origin.y, width: f.size.width, height: f.size.height,
            scale: screen.backingScaleFactor});
}
JSON.stringify(out);
"""
    result = run(["osascript", "-l", "JavaScript", "-e", script])
    if result.returncode != 0:
        raise RuntimeError(result.stderr.strip())
    screens = json.loads(result.stdout)
    primary_height = screens[0]["height"]
    for screen in screens:
        # The same flip the helper makes: windows live in a top-left space.
        screen["top"] = primary_height - (screen["y"] + screen["height"])
    return screens


def move_window(x, y):
    script = (
        'tell application "System Events" to tell (first process whose bundle identifier is "'
        + BUNDLE_ID
        + f'") to set position of window 1 to {{{int(x)}, {int(y)}}}'
    )
    result = run(["osascript", "-e", script])
    if result.returncode != 0:
        raise RuntimeError(result.stderr.strip())
    time.sleep(1.0)  # the window server and the capture service catch up


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


def check_status(helper):
    reply = helper.call({"cmd": "status"})
    permissions = reply.get("permissions", {})
    detail = (
        f"running {reply.get('running')}, window {reply.get('window')}, screen recording "
        f"{permissions.get('screenRecording')}, accessibility {permissions.get('accessibility')}"
    )
    good = reply.get("ok") and reply.get("running") and reply.get("window") and all(permissions.values())
    report("PASS" if good else "FAIL", "status", detail)
    return reply.get("window") if good else None


def check_secure_input():
    # The registry's root lists the console users; the one whose session has
    # secure input on carries the process that turned it on.
    result = run(["ioreg", "-l", "-w", "0", "-d", "1"])
    found = re.search(r'"kCGSSessionSecureInputPID"\s*=\s*(\d+)', result.stdout)
    if not found:
        report("NOTE", "secure input", "off")
        return
    pid = found.group(1)
    name = run(["ps", "-p", pid, "-o", "comm="]).stdout.strip() or "a process that has ended"
    report("NOTE", "secure input", f"on, held by process {pid} ({name}); type and key are to be tried now by hand")


def note_window_list(folder):
    """The on-screen window list as the helper reads it (options 17), kept in
    full in the folder and summed up by layer: what windowNumberAt walks."""
    script = (
        "ObjC.import('CoreGraphics');"
        "JSON.stringify(ObjC.deepUnwrap(ObjC.castRefToObject($.CGWindowListCopyWindowInfo(17, 0))));"
    )
    result = run(["osascript", "-l", "JavaScript", "-e", script])
    try:
        windows = json.loads(result.stdout)
    except ValueError:
        report("SKIP", "window list", f"could not be read: {result.stderr.strip()}")
        return
    path = os.path.join(folder, "window-list.json")
    with open(path, "w") as out:
        json.dump(windows, out, indent=1)
    layers = {}
    for window in windows:
        owner = window.get("kCGWindowOwnerName", "?")
        alpha = window.get("kCGWindowAlpha")
        tag = owner + (" (alpha 0)" if alpha == 0 else "")
        layers.setdefault(window.get("kCGWindowLayer"), {}).setdefault(tag, 0)
        layers[window.get("kCGWindowLayer")][tag] += 1
    summary = "; ".join(
        f"layer {layer}: " + ", ".join(f"{tag} x{count}" for tag, count in sorted(owners.items()))
        for layer, owners in sorted(layers.items(), key=lambda item: (item[0] is None, item[0] or 0))
    )
    report("NOTE", "window list", f"{len(windows)} windows; {summary}; {path}")


def check_screenshots(helper, window, folder):
    try:
        screens = displays()
    except (RuntimeError, ValueError, IndexError, KeyError) as error:
        report("FAIL", "displays", f"could not list them: {error}")
        return
    report(
        "NOTE",
        "displays",
        "; ".join(
            f"#{i} {s['width']:g}x{s['height']:g} at ({s['x']:g}, {s['top']:g}) scale {s['scale']:g}"
            for i, s in enumerate(screens)
        ),
    )
    home = (window["x"], window["y"])
    try:
        for index, screen in enumerate(screens):
            name = f"screenshot on display #{index} (scale {screen['scale']:g})"
            try:
                move_window(screen["x"] + 40, screen["top"] + 60)
            except RuntimeError as error:
                report("SKIP", name, f"the window could not be moved there: {error}")
                continue
            frame = helper.call({"cmd": "status"}).get("window") or {}
            reply = helper.call({"cmd": "screenshot"})
            if not reply.get("ok"):
                report("FAIL", name, reply.get("error"))
                continue
            data = base64.b64decode(reply["png"])
            path = os.path.join(folder, f"display-{index}.png")
            with open(path, "wb") as out:
                out.write(data)
            expected_width = int(frame.get("width", 0) * screen["scale"])
            size = png_size(data)
            good = (
                abs(reply["scale"] - screen["scale"]) < 0.02
                and size == (reply["width"], reply["height"])
                and reply["width"] == expected_width
            )
            report(
                "PASS" if good else "FAIL",
                name,
                f"window {frame.get('width')}x{frame.get('height')} pt, image {reply['width']}x{reply['height']} "
                f"(PNG {size}), scale {reply['scale']:.4f}, expected width {expected_width}; {path}",
            )
    finally:
        try:
            move_window(*home)
        except RuntimeError:
            report("NOTE", "window", f"could not be put back at {home}")


def build_watcher(folder):
    watcher = os.path.join(folder, "posted_events")
    source = os.path.join(REPO, "tools", "mac-checks", "posted_events.mm")
    result = run(["clang++", "-std=c++20", "-fobjc-arc", "-O1", source, "-o", watcher,
                  "-framework", "ApplicationServices"])
    if result.returncode != 0:
        raise RuntimeError(result.stderr.strip())
    return watcher


def watched_swipes(helper, watcher):
    """Swipes left then right across the middle of the last screenshot, and
    returns the two gestures as the event tap saw them."""
    shot = helper.call({"cmd": "screenshot"})
    if not shot.get("ok"):
        return None, f"no screenshot: {shot.get('error')}"
    width, height = shot["width"], shot["height"]
    tap = subprocess.Popen([watcher, str(helper.pid), "6"], stdout=subprocess.PIPE, text=True)
    first = tap.stdout.readline().strip()
    if first != "ready":
        tap.wait()
        return None, "macOS refused the event tap: give the terminal Input Monitoring"
    replies = []
    for x1, x2 in ((width * 3 // 4, width // 4), (width // 4, width * 3 // 4)):
        replies.append(helper.call({"cmd": "swipe", "x1": x1, "y1": height // 2, "x2": x2, "y2": height // 2,
                                    "ms": SWIPE_MS}))
        time.sleep(0.5)
    lines = tap.communicate(timeout=15)[0].splitlines()
    for reply in replies:
        if not reply.get("ok"):
            return None, f"the swipe failed: {reply.get('error')}"
    events = []
    for line in lines:
        parts = line.split()
        if len(parts) == 5:
            events.append((int(parts[0]) / 1000.0, parts[1], int(parts[4], 16)))
    gestures, current = [], None
    for event in events:
        if event[1] == "down":
            current = [event]
        elif current is not None:
            current.append(event)
            if event[1] == "up":
                gestures.append(current)
                current = None
    return (gestures, events), None


def judge_swipes(name, watched, problem):
    if problem:
        report("SKIP" if "Input Monitoring" in problem else "FAIL", name, problem)
        return None
    gestures, events = watched
    if len(gestures) != 2:
        report("FAIL", name, f"saw {len(gestures)} whole gestures in {len(events)} events, expected 2")
        return None
    flagged = [event for event in events if event[2] & MODIFIER_FLAGS]
    worst_down = 0.0
    details = []
    good = not flagged
    for gesture in gestures:
        down_ms = gesture[-1][0] - gesture[0][0]
        drags = [event[0] for event in gesture if event[1] == "dragged"]
        gaps = [later - earlier for earlier, later in zip(drags, drags[1:])]
        worst_gap = max(gaps) if gaps else 0.0
        worst_down = max(worst_down, down_ms)
        details.append(f"down {down_ms:.1f} ms, {len(drags)} drags, widest step {worst_gap:.1f} ms")
        good = good and len(drags) == SWIPE_STEPS and SWIPE_DOWN_MS - 5 <= down_ms <= SWIPE_DOWN_LIMIT_MS
        good = good and worst_gap <= STEP_GAP_LIMIT_MS
    details.append(f"expected down {SWIPE_DOWN_MS} ms, {SWIPE_STEPS} drags 16.7 ms apart")
    details.append(f"{len(flagged)} events with modifier flags")
    report("PASS" if good else "FAIL", name, "; ".join(details))
    return worst_down


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--helper", default=os.path.join(REPO, "build", "tapwright-mirroring"))
    parser.add_argument("--idle", type=float, default=0)
    options = parser.parse_args()
    if sys.platform != "darwin":
        print("mac-runtime-checks: runs on a Mac only", file=sys.stderr)
        return 2

    folder = tempfile.mkdtemp(prefix="tapwright-mac-checks-")
    print(f"NOTE files: {folder}", flush=True)
    helper = Helper(options.helper)
    try:
        window = check_status(helper)
        check_secure_input()
        note_window_list(folder)
        if not window:
            report("SKIP", "the rest", "needs iPhone Mirroring with its window, and both permissions")
            return 1
        check_screenshots(helper, window, folder)
        try:
            watcher = build_watcher(folder)
        except RuntimeError as error:
            report("FAIL", "swipe timing", f"the event watcher did not build: {error}")
            return 1
        awake = judge_swipes("swipe timing", *watched_swipes(helper, watcher))
        if options.idle <= 0:
            report("SKIP", "swipe timing after idling", "run with --idle 600 to see whether App Nap stretches it")
        else:
            run(["osascript", "-e", 'tell application "Finder" to activate'])
            time.sleep(options.idle)
            napped = judge_swipes(
                "swipe timing after idling",
                *watched_swipes(helper, watcher),
            )
            if awake is not None and napped is not None:
                report("NOTE", "App Nap", f"button down {awake:.1f} ms awake, {napped:.1f} ms after "
                       f"{options.idle:g} s idle behind Finder")
    except (RuntimeError, OSError, ValueError, KeyError, subprocess.TimeoutExpired) as error:
        report("FAIL", "run", str(error))
    finally:
        helper.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
