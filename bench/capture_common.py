"""Shared pieces of the capture and OCR benchmarks: a private Xvfb, the
stand-in app on it, and a helper process to talk to. Builds nothing: every
script takes the build directory that holds tapwright-mirroring and
tapwright-standin."""
import json
import os
import select
import statistics
import subprocess
import time


class Xvfb:
    def __init__(self, width, height):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp", "+extension", "Composite", "+extension", "RANDR",
             # no reset when the last client leaves: a client connecting then is refused
             "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.time() + 20
        while time.time() < deadline and not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], 0.2)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip():
            self.process.kill()
            raise RuntimeError("Xvfb did not report its display")
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.children = []

    def start(self, argv):
        child = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.children.append(child)
        return child

    def window_of_class(self, window_class, timeout=10):
        """The XID of the first top-level window with this WM_CLASS class."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            tree = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env, capture_output=True,
                                  text=True).stdout
            for line in tree.splitlines():
                if '"%s")' % window_class in line:
                    return line.split()[0]
            time.sleep(0.05)
        raise RuntimeError("no window of class " + window_class)

    def close(self):
        for child in self.children:
            child.terminate()
        for child in self.children:
            try:
                child.wait(timeout=5)
            except subprocess.TimeoutExpired:
                child.kill()
        self.process.terminate()
        self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def start_standin(xvfb, build_dir, width, height, extra=()):
    xvfb.start([os.path.join(build_dir, "tapwright-standin"), "--size", "%dx%d" % (width, height),
                "--position", "0,0"] + list(extra))
    window = xvfb.window_of_class("com.apple.ScreenContinuity")
    time.sleep(0.5)  # its first frame
    return window


class Helper:
    """The helper process; `request` times one line from write to reply."""

    def __init__(self, build_dir, env, arguments=()):
        self.process = subprocess.Popen([os.path.join(build_dir, "tapwright-mirroring")] + list(arguments), env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def request(self, obj):
        line = (json.dumps(obj) + "\n").encode()
        start = time.perf_counter()
        self.process.stdin.write(line)
        self.process.stdin.flush()
        reply = self.process.stdout.readline()
        elapsed = time.perf_counter() - start
        return json.loads(reply), elapsed

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


def timed(argv, env=None, stdin=None):
    start = time.perf_counter()
    out = subprocess.run(argv, env=env, input=stdin, capture_output=True, check=True).stdout
    return out, time.perf_counter() - start


def median_ms(seconds):
    return statistics.median(seconds) * 1000


def load_average():
    return "%.2f %.2f %.2f" % os.getloadavg()
