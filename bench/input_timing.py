#!/usr/bin/env python3
"""Input timing as the receiving window sees it: the helper drives the stand-in
on a private Xvfb, and the stand-in's event log (arrival times on the monotonic
clock) gives the gaps between the events that reached it.

    python3 bench/input_timing.py BUILD_DIR [rounds] [--busy]

Per round: a tap, a default long press, a default swipe and the typing of 20
characters (mixed ASCII and non-ASCII). With --busy, every core is kept busy
by a spinning process of normal priority for the whole run. Reported:
  tap     press-to-release              nominal 60 ms
  long    press-to-release              nominal 800 + 8 x 6.25 = 850 ms
  swipe   press-to-release              nominal 40 + 18 x 16.666 = 339.988 ms
  type    first to last character press, scaled to 20 characters
                                         nominal 20 x 12 = 240 ms
  each by arrival time at the stand-in and by the server's time stamps,
  and the helper's own reply time for each command, less the 120 ms settle.
"""
import json
import os
import select
import statistics
import subprocess
import sys
import tempfile
import time

TEXT = "Hello w\u00f6rld caf\u00e9 \u00e0 1"  # 20 characters
assert len(TEXT) == 20


def start_xvfb():
    read_fd, write_fd = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x3000x24", "-nolisten", "tcp",
         "+extension", "XTEST"],
        pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    deadline = time.time() + 20
    while time.time() < deadline and not number.endswith(b"\n"):
        if select.select([read_fd], [], [], 0.1)[0]:
            chunk = os.read(read_fd, 16)
            if not chunk:
                break
            number += chunk
    os.close(read_fd)
    if not number.strip():
        server.kill()
        sys.exit("Xvfb did not start")
    return server, ":" + number.decode().strip()


def events(log_path, since):
    """(arrival µs, kind, fields, server ms) of each logged event since `since`."""
    out = []
    with open(log_path) as log:
        for line in log:
            parts = line.split()
            if len(parts) >= 3 and int(parts[0]) >= since:
                out.append((int(parts[0]), parts[2], parts[3:], int(parts[1])))
    return out


def wait_for(log_path, since, kind, count=1, timeout=5.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = [e for e in events(log_path, since) if e[1] == kind]
        if len(found) >= count:
            return
        time.sleep(0.01)


def press_to_release(log_path, since, done_kind, count=1):
    """(arrival ms, server ms) from the gesture's button press to its release."""
    wait_for(log_path, since, done_kind, count)
    ev = events(log_path, since)
    press = next(e for e in ev if e[1] == "button-press")
    release = next(e for e in ev if e[1] == "button-release")
    return (release[0] - press[0]) / 1000, release[3] - press[3]


def monotonic_us():
    return int(time.clock_gettime(time.CLOCK_MONOTONIC) * 1e6)


def describe(name, values, nominal):
    ordered = sorted(values)
    median = statistics.median(ordered)
    p90 = ordered[min(len(ordered) - 1, int(len(ordered) * 0.9))]
    print(f"{name:6s} n={len(values):3d}  median {median:8.3f} ms ({(median - nominal) / nominal * 100:+.2f}%)"
          f"  mean {statistics.mean(values):8.3f}  min {ordered[0]:8.3f}  p90 {p90:8.3f}  max {ordered[-1]:8.3f}"
          f"  nominal {nominal:.3f}")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    arguments = [a for a in sys.argv[1:] if a != "--busy"]
    busy = "--busy" in sys.argv[1:]
    build = arguments[0]
    rounds = int(arguments[1]) if len(arguments) > 1 else 20
    spinners = []
    if busy:
        spinners = [subprocess.Popen([sys.executable, "-c", "while True: pass"])
                    for _ in range(os.cpu_count() or 1)]
    server, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    tmp = tempfile.mkdtemp()
    log_path = os.path.join(tmp, "standin.log")
    standin = subprocess.Popen([os.path.join(build, "tapwright-standin"), "--log", log_path], env=env)
    helper = subprocess.Popen([os.path.join(build, "tapwright-mirroring")], env=env, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True, bufsize=1)

    def request(obj):
        start = time.perf_counter()
        helper.stdin.write(json.dumps(obj) + "\n")
        helper.stdin.flush()
        reply = json.loads(helper.stdout.readline())
        elapsed = (time.perf_counter() - start) * 1000
        if not reply.get("ok"):
            sys.exit(f"{obj}: {reply}")
        return elapsed

    try:
        deadline = time.time() + 10
        while time.time() < deadline:
            helper.stdin.write('{"cmd":"status"}\n')
            helper.stdin.flush()
            reply = json.loads(helper.stdout.readline())
            if reply.get("window"):
                break
            time.sleep(0.05)
        time.sleep(0.3)
        taps, longs, swipes, typing = [], [], [], []
        # The same gaps by the server's own time stamps on the events (whole
        # milliseconds): what the window reads in the events, free of any lag
        # in the stand-in's getting round to them.
        server_taps, server_longs, server_swipes, server_typing = [], [], [], []
        tap_replies, long_replies, swipe_replies, type_replies = [], [], [], []
        # One screenshot first, so that points are pixels of it (scale 1 on
        # X11) whatever scale a helper assumes before one: the middle of the window.
        request({"cmd": "screenshot"})
        for _ in range(rounds):
            since = monotonic_us()
            tap_replies.append(request({"cmd": "tap", "x": 195, "y": 650}) - 120)
            arrival, server_ms = press_to_release(log_path, since, "tap")
            taps.append(arrival)
            server_taps.append(server_ms)

            since = monotonic_us()
            long_replies.append(request({"cmd": "long_press", "x": 195, "y": 650}) - 120)
            arrival, server_ms = press_to_release(log_path, since, "long-press")
            longs.append(arrival)
            server_longs.append(server_ms)

            since = monotonic_us()
            swipe_replies.append(request({"cmd": "swipe", "x1": 195, "y1": 750, "x2": 195, "y2": 350}) - 120)
            arrival, server_ms = press_to_release(log_path, since, "swipe")
            swipes.append(arrival)
            server_swipes.append(server_ms)

            since = monotonic_us()
            type_replies.append(request({"cmd": "type", "text": TEXT}) - 120)
            wait_for(log_path, since, "key-release", count=20)
            presses = [e for e in events(log_path, since) if e[1] == "key-press"]
            if len(presses) != 20:
                sys.exit(f"expected 20 key presses, saw {len(presses)}")
            # 19 gaps between the first and the last press; scaled to 20 characters.
            typing.append((presses[-1][0] - presses[0][0]) / 19 * 20 / 1000)
            server_typing.append((presses[-1][3] - presses[0][3]) / 19 * 20)
        print(f"rounds: {rounds}{'   every core busy' if busy else ''}   (receiver-side gaps from the stand-in's log)")
        describe("tap", taps, 60.0)
        describe("long", longs, 850.0)
        describe("swipe", swipes, 339.988)
        describe("type", typing, 240.0)
        print("by the server's time stamps on the events (whole ms):")
        describe("tap", server_taps, 60.0)
        describe("long", server_longs, 850.0)
        describe("swipe", server_swipes, 339.988)
        describe("type", server_typing, 240.0)
        print("helper reply time less the 120 ms settle:")
        describe("tap", tap_replies, 120.0)
        describe("long", long_replies, 30 + 850 + 30)
        describe("swipe", swipe_replies, 30 + 339.988 + 30)
        describe("type", type_replies, 240.0)
    finally:
        helper.stdin.close()
        helper.wait(timeout=10)
        standin.terminate()
        standin.wait(timeout=10)
        server.terminate()
        server.wait(timeout=10)
        for spinner in spinners:
            spinner.kill()
            spinner.wait()


if __name__ == "__main__":
    main()
