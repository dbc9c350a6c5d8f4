#!/usr/bin/env python3
"""The demo session: one helper, driven through a whole agent's round on the
stand-in app, every request and reply printed (base64 shortened in the print).

scripts/demo.sh runs it on a virtual display of its own; run by hand it needs
DISPLAY (or --display) pointing at an X server with nothing of the stand-in's
class on it yet:

    python3 scripts/demo_session.py --helper build/tapwright-mirroring \\
        --standin build/tapwright-standin --display :5 --output demo-output
"""

import argparse
import base64
import ctypes
import json
import os
import shutil
import signal
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPO, "examples"))
from agent import Helper, center, find_text  # noqa: E402

BUNDLE_ID = "com.apple.ScreenContinuity"
ENTRY_TEMPLATE = os.path.join(REPO, "tests", "fixtures", BUNDLE_ID + ".desktop.in")


def exec_argument(argument):
    """One argument of a desktop entry's Exec line, quoted where it must be."""
    reserved = set(" \t\n\"'\\><~|&;$*?#()`")
    quoted = ""
    for c in argument:
        if c in '"`$\\':
            quoted += "\\"
        quoted += c + ("%" if c == "%" else "")
    if argument and not reserved.intersection(argument):
        return quoted
    # String values of an entry escape backslashes once more.
    return '"' + quoted.replace("\\", "\\\\") + '"'


def install_entry(data_home, command):
    """Writes the stand-in's desktop entry, which runs the command, under data_home/applications."""
    with open(ENTRY_TEMPLATE, encoding="utf-8") as template:
        entry = template.read().replace("@EXEC@", " ".join(exec_argument(a) for a in command))
    applications = os.path.join(data_home, "applications")
    os.makedirs(applications, exist_ok=True)
    path = os.path.join(applications, BUNDLE_ID + ".desktop")
    with open(path, "w", encoding="utf-8") as out:
        out.write(entry)
    return path


def become_subreaper():
    """The stand-in that the helper launches is orphaned at once; as a subreaper
    this session inherits it, so it can end it when the demo is over."""
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
    except (OSError, AttributeError):
        pass


def end_children():
    """Stops and reaps what the session inherited (the launched stand-in)."""
    children = []
    for task in os.listdir("/proc/self/task"):
        try:
            with open(f"/proc/self/task/{task}/children") as listing:
                children += [int(pid) for pid in listing.read().split()]
        except OSError:
            pass
    for pid in children:
        try:
            os.kill(pid, signal.SIGTERM)
            os.waitpid(pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass


class StandInLog:
    """What the stand-in says it received (its --log file), read after each input."""

    def __init__(self, path):
        self.path = path
        self.offset = 0

    def _new_lines(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as log:
                log.seek(self.offset)
                text = log.read()
        except FileNotFoundError:
            return []
        complete = text[: text.rfind("\n") + 1]
        self.offset += len(complete.encode("utf-8"))
        return complete.splitlines()

    def reactions(self, timeout=2.0, quiet=0.25):
        """The reactions logged since the last call: waits for the first one, then
        until the log has been quiet for a moment."""
        lines, deadline, last = [], time.monotonic() + timeout, None
        while time.monotonic() < deadline:
            new = self._new_lines()
            if new:
                lines += new
                last = time.monotonic()
            elif last is not None and time.monotonic() - last >= quiet:
                break
            time.sleep(0.05)
        return summarise(lines)


def summarise(lines):
    """The stand-in's log lines in words: taps, presses, swipes, shortcuts and text."""
    said, typed = [], ""
    for line in lines:
        fields = line.split()[2:]  # after the two time stamps
        if not fields:
            continue
        kind, rest = fields[0], fields[1:]
        if kind in ("tap", "long-press"):
            where = f" on {' '.join(rest[2:])}" if len(rest) > 2 else ""
            said.append(f"{kind.replace('-', ' ')} at {rest[0]},{rest[1]}{where}")
        elif kind == "swipe":
            said.append(f"swipe {rest[0]} from {rest[1]},{rest[2]} to {rest[3]},{rest[4]}")
        elif kind == "shortcut":
            said.append(f"shortcut {' '.join(rest)}")
        elif kind == "entered":
            said.append(f"Return after {bytes.fromhex(rest[0] if rest else '').decode('utf-8', 'replace')!r}")
        elif kind == "key-press" and len(rest) == 4 and not int(rest[2], 16) & 0x40:  # no Super held
            code = int(rest[3][2:], 16)
            typed += chr(code) if code >= 0x20 else ""
    if typed:
        said.insert(0, f"keys {typed!r}")
    return said


def shortened(value):
    """The value with long base64 members cut for printing."""
    if isinstance(value, dict):
        return {key: shortened_member(key, member) for key, member in value.items()}
    return value


def shortened_member(key, value):
    if key == "png" and isinstance(value, str) and len(value) > 48:
        return f"{value[:32]}...({len(value)} base64 characters)"
    return shortened(value)


def compact(value):
    return json.dumps(shortened(value), ensure_ascii=False, separators=(",", ":"))


class Session:
    def __init__(self, helper_path, env, output, standin_log):
        self.output = output
        self.standin_log = standin_log
        self.exchanges = 0
        self.failures = 0
        self.inputs = 0
        self.inputs_seen = 0  # inputs the stand-in reported receiving
        self.helper = Helper(helper_path, env=env, on_exchange=self.show)

    def show(self, request, reply):
        self.exchanges += 1
        if not reply.get("ok"):
            self.failures += 1
        print(f"  -> {compact(request)}")
        print(f"  <- {compact(reply)}")

    def step(self, title, cmd, **members):
        print(f"\n[{self.exchanges + 1}] {title}")
        return self.helper.call(cmd, **members)

    def input(self, title, cmd, **members):
        reply = self.step(title, cmd, **members)
        reactions = self.standin_log.reactions()
        for reaction in reactions:
            print(f"  the stand-in got: {reaction}")
        self.inputs += 1
        self.inputs_seen += 1 if reactions else 0
        return reply

    def screenshot(self, title, name):
        shot = self.step(title, "screenshot")
        path = os.path.join(self.output, name)
        with open(path, "wb") as out:
            out.write(base64.b64decode(shot["png"]))
        print(f"  saved {path} ({shot['width']}x{shot['height']} pixels, scale {shot['scale']})")
        return shot

    def ocr(self, title, shot):
        elements = self.step(title, "ocr", png=shot["png"])["elements"]
        print(f"  {len(elements)} labels:")
        for e in elements:
            print(f"    {e['label']!r:28} x={e['x']:<4} y={e['y']:<4} {e['width']}x{e['height']}"
                  f"  confidence {e['confidence']:.2f}")
        return elements


def status_line(elements, height):
    """The stand-in's status line: the text OCR found in the bottom eighth of the image."""
    words = sorted((e for e in elements if e["y"] > height * 0.875), key=lambda e: e["x"])
    return " ".join(e["label"] for e in words)


def run(session):
    s = session
    s.step("status: is iPhone Mirroring (here, the stand-in) running?", "status")
    s.step("launch: open the stand-in from its desktop entry and wait for its window", "launch")
    before = s.screenshot("screenshot: the window alone, as PNG", "1-home-screen.png")
    elements = s.ocr("ocr: the labels on the screenshot, with their boxes in its pixels", before)

    target = find_text(elements, "Notes") or (elements[0] if elements else None)
    if target is None:
        raise RuntimeError("OCR found no label to tap")
    s.input(f"tap: the middle of {target['label']!r}, as OCR boxed it", "tap", **center(target))
    s.input("type: text, as the keyboard would enter it", "type", text="hello from tapwright")
    s.input("key: Return", "key", key="enter")
    s.input("key: Home", "key", key="home")
    width, height = before["width"], before["height"]
    s.input("swipe: up the middle of the screen", "swipe",
            x1=width / 2, y1=height * 0.7, x2=width / 2, y2=height * 0.35, ms=300)
    held = find_text(elements, "Camera") or target
    s.input(f"long_press: on {held['label']!r}", "long_press", **center(held), ms=800)

    after = s.screenshot("screenshot: after the input", "2-after-input.png")
    final = s.ocr("ocr: what the stand-in shows now", after)
    return target, before, after, final


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--helper", default=os.path.join(REPO, "build", "tapwright-mirroring"))
    parser.add_argument("--standin", default=os.path.join(REPO, "build", "tapwright-standin"))
    parser.add_argument("--display", default=os.environ.get("DISPLAY"))
    parser.add_argument("--output", default=os.path.join(REPO, "demo-output"))
    args = parser.parse_args()
    if not args.display:
        sys.exit("no X display: give --display or run scripts/demo.sh")

    os.makedirs(args.output, exist_ok=True)
    become_subreaper()
    data_home = tempfile.mkdtemp(prefix="tapwright-demo-")
    started = time.monotonic()
    session = None
    try:
        log_path = os.path.join(data_home, "standin.log")
        entry = install_entry(data_home, [os.path.abspath(args.standin), "--log", log_path])
        print(f"tapwright-mirroring demo on display {args.display}")
        print(f"the stand-in's desktop entry: {entry}")
        env = dict(os.environ, DISPLAY=args.display, XDG_DATA_HOME=data_home)
        session = Session(args.helper, env, args.output, StandInLog(log_path))
        try:
            target, before, after, final = run(session)
        finally:
            session.helper.close()
            end_children()
    except Exception as error:  # the demo reports how far it got, then fails
        done = session.exchanges if session else 0
        print(f"\nDemo stopped after {done} requests: {error}")
        return 1
    finally:
        shutil.rmtree(data_home, ignore_errors=True)

    seconds = time.monotonic() - started
    shots = ", ".join(os.path.join(args.output, name) for name in ("1-home-screen.png", "2-after-input.png"))
    print(f"\nDemo finished: {session.exchanges} requests, {session.exchanges - session.failures} ok, "
          f"{session.failures} failed in {seconds:.1f} s; tapped {target['label']!r} found by OCR; "
          f"the stand-in reacted to {session.inputs_seen} of {session.inputs} inputs and now says "
          f"{status_line(final, after['height'])!r}; screenshots: {shots}")
    return 0 if session.failures == 0 and session.inputs_seen == session.inputs else 1

if __name__ == "__main__":
    sys.exit(main())
