#!/usr/bin/env python3
"""A small agent for tapwright-mirroring, in plain Python 3.

It starts the helper, writes one JSON request per line on its standard input
and reads exactly one JSON reply per line from its standard output, matching
each reply to its request by "id".

    python3 examples/agent.py                 # look: status, launch if needed, screenshot (screen.png), OCR
    python3 examples/agent.py Settings        # ... and tap the text "Settings"
    python3 examples/agent.py --helper PATH   # another helper binary

Import it to write your own agent:

    from agent import Helper, center
    with Helper("build/tapwright-mirroring") as helper:
        shot = helper.call("screenshot")
        elements = helper.call("ocr", png=shot["png"])["elements"]
        helper.call("tap", **center(elements[0]))
"""

import argparse
import base64
import json
import os
import select
import subprocess
import sys

DEFAULT_HELPER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "tapwright-mirroring")


class HelperFailure(Exception):
    """A request the helper answered with "ok": false; the message is its "error"."""

    def __init__(self, reply):
        super().__init__(reply.get("error", "unknown error"))
        self.reply = reply


class Helper:
    """One running helper. Requests are served one at a time, in order."""

    def __init__(self, binary=DEFAULT_HELPER, env=None, timeout=60.0, on_exchange=None):
        self.process = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        self.timeout = timeout  # seconds to wait for one reply (launch alone may take 15 s)
        self.on_exchange = on_exchange  # called with (request, reply) after each exchange
        self._next_id = 1
        self._pending = b""

    def request(self, cmd, **members):
        """Sends one request and returns its reply, whether "ok" is true or false."""
        request = {"cmd": cmd, "id": self._next_id, **members}
        self._next_id += 1
        self.process.stdin.write(json.dumps(request).encode() + b"\n")
        self.process.stdin.flush()
        reply = json.loads(self._read_line())
        if reply.get("id") != request["id"]:
            raise RuntimeError(f"reply {reply.get('id')!r} does not answer request {request['id']!r}")
        if self.on_exchange:
            self.on_exchange(request, reply)
        return reply

    def call(self, cmd, **members):
        """Like request, but raises HelperFailure when the helper reports an error."""
        reply = self.request(cmd, **members)
        if not reply.get("ok"):
            raise HelperFailure(reply)
        return reply

    def _read_line(self):
        # Replies can be megabytes long (a screenshot); read until the line feed,
        # but never wait longer than the timeout for the helper to say something.
        fd = self.process.stdout.fileno()
        while b"\n" not in self._pending:
            ready, _, _ = select.select([fd], [], [], self.timeout)
            if not ready:
                raise TimeoutError(f"no reply within {self.timeout} s")
            chunk = os.read(fd, 1 << 20)
            if not chunk:
                raise RuntimeError(f"the helper ended (exit status {self.process.wait()})")
            self._pending += chunk
        line, _, self._pending = self._pending.partition(b"\n")
        return line

    def close(self):
        """Ends the input; the helper answers what it has and exits with status 0."""
        self.process.stdin.close()
        return self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def center(element):
    """The middle of an OCR element's box, as tap arguments."""
    return {"x": element["x"] + element["width"] / 2, "y": element["y"] + element["height"] / 2}


def find_text(elements, text):
    """The first OCR element whose label contains the text, ignoring case; None if there is none."""
    for element in elements:
        if text.lower() in element["label"].lower():
            return element
    return None


def main():
    parser = argparse.ArgumentParser(description="Look at the phone and tap a text on it.")
    parser.add_argument("text", nargs="?", help="a text to find by OCR and tap")
    parser.add_argument("--helper", default=DEFAULT_HELPER, help="the tapwright-mirroring binary")
    args = parser.parse_args()

    with Helper(args.helper) as helper:
        status = helper.call("status")
        print("permissions:", status["permissions"])
        window = status["window"] or helper.call("launch")["window"]
        print("window:", window)

        shot = helper.call("screenshot")
        with open("screen.png", "wb") as out:
            out.write(base64.b64decode(shot["png"]))
        print(f"screenshot: screen.png, {shot['width']}x{shot['height']} pixels, scale {shot['scale']}")

        elements = helper.call("ocr", png=shot["png"])["elements"]
        for element in elements:
            print(f"  {element['label']!r} at {element['x']},{element['y']} {element['width']}x{element['height']}")

        if args.text:
            target = find_text(elements, args.text)
            if target is None:
                sys.exit(f"{args.text!r} is not on the screen")
            helper.call("tap", **center(target))
            print(f"tapped {target['label']!r}")


if __name__ == "__main__":
    try:
        main()
    except HelperFailure as failure:
        sys.exit(f"helper: {failure}")
    except FileNotFoundError as missing:
        sys.exit(f"{missing.filename}: not found (bash scripts/demo.sh builds the helper into build/)")
