#!/usr/bin/env python3
"""`ocr` on each page of a phone-screen corpus against the
`tesseract <png> stdout` command with OMP_THREAD_LIMIT=1 on the same file,
measured side by side in one run: for each page the share of its words read
exactly by each, and the median time of each.

    python3 bench/ocr_corpus.py build [--runs 5] [--only NAME]
    python3 bench/ocr_corpus.py build --screens [--runs 5] [--only NAME]

Without --screens: the drawn corpus, tests/corpus/ocr (words in NAME.txt).
With --screens: the screens rendered by chromium, tests/corpus/screens, scored
against the words and boxes of their pages (bench/screen_scoring.py): words
found, reported words on the page, boxes holding the true centre, per page,
per kind of element, and for the pages tuned on and the pages held out.

A word counts as read when the same word, compared exactly, is among the words
of the output (each output word is used once). Times are whole requests, line
written to reply read, with the engines loaded by a first request."""
import argparse
import base64
import glob
import os
import re
import shutil
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from capture_common import Helper, load_average, timed  # noqa: E402
import screen_scoring  # noqa: E402

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "corpus", "ocr")
SCREENS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "corpus", "screens")


def words(text):
    return [w for w in re.split(r"\s+", text) if w]


def recall(truth, found):
    remaining = list(found)
    matched, missed = 0, []
    for word in truth:
        if word in remaining:
            remaining.remove(word)
            matched += 1
        else:
            missed.append(word)
    return matched, missed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only")
    parser.add_argument("--no-command", action="store_true", help="skip the tesseract command")
    parser.add_argument("--show", action="store_true", help="print the words missed")
    parser.add_argument("--screens", action="store_true", help="the corpus rendered by chromium")
    parser.add_argument("--tuned", action="store_true",
                        help="only the screens tuned on: the held-out ones stay unseen while changing code")
    args = parser.parse_args()
    if args.screens:
        return screens(args)
    if not shutil.which("tesseract"):
        sys.exit("the tesseract command is missing (Debian package tesseract-ocr)")
    helper = Helper(os.path.abspath(args.build_dir), dict(os.environ))
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    print("ocr on the corpus, median of %d (load average %s); tesseract command with OMP_THREAD_LIMIT=1"
          % (args.runs, load_average()))
    print("%-16s %6s %16s %16s %10s %10s %6s" % ("page", "words", "helper read", "command read", "helper",
                                               "command", "ratio"))
    worst = 1.0
    for png in sorted(glob.glob(os.path.join(CORPUS, "*.png"))):
        name = os.path.basename(png)[:-4]
        if args.only and args.only != name:
            continue
        truth = words(open(png[:-4] + ".txt").read())
        data = base64.b64encode(open(png, "rb").read()).decode()
        reply, _ = helper.request({"cmd": "ocr", "id": 0, "png": data})
        if not reply.get("ok"):
            sys.exit("ocr failed on %s: %s" % (name, reply))
        ours, theirs = [], []
        out = b""
        for n in range(args.runs):
            reply, elapsed = helper.request({"cmd": "ocr", "id": n + 1, "png": data})
            ours.append(elapsed)
            if not args.no_command:
                out, elapsed = timed(["tesseract", png, "stdout"], env=env)
                theirs.append(elapsed)
        found = words(" ".join(e["label"] for e in reply["elements"]))
        ours_read, ours_missed = recall(truth, found)
        theirs_read, theirs_missed = recall(truth, words(out.decode()))
        worst = min(worst, ours_read / len(truth))
        ours_ms = statistics.median(ours) * 1000
        theirs_ms = statistics.median(theirs) * 1000 if theirs else float("nan")
        print("%-16s %6d %8d %6.1f%% %8d %6.1f%% %8.0fms %8.0fms %6.3f"
              % (name, len(truth), ours_read, 100.0 * ours_read / len(truth), theirs_read,
                 100.0 * theirs_read / len(truth), ours_ms, theirs_ms, ours_ms / theirs_ms))
        if args.show:
            print("    helper missed:", ours_missed)
            print("    helper read:", [e["label"] for e in reply["elements"]])
            if not args.no_command:
                print("    command missed:", theirs_missed)
    helper.close()
    print("targets: helper reads at least 98%% of every page and no fewer words than the command; "
          "time ratio at most 0.5 (worst helper recall %.1f%%)" % (worst * 100))


class Tally:
    def __init__(self):
        self.words = self.found = self.boxes = self.reported = self.junk = 0
        self.their_found = self.their_reported = self.their_junk = 0

    def add(self, results, reported, junk, theirs=None):
        self.words += len(results)
        self.found += sum(r["found"] for r in results)
        self.boxes += sum(r["box"] for r in results)
        self.reported += reported
        self.junk += len(junk)
        if theirs:
            self.their_found += sum(r["found"] for r in theirs[0])
            self.their_reported += theirs[1]
            self.their_junk += len(theirs[2])

    def line(self, name, ours_ms="", theirs_ms="", ratio=""):
        pct = lambda a, b: "%5.1f%%" % (100.0 * a / b) if b else "    - "
        return "%-30s %5d %7s %7s %7s | %7s %7s %8s %8s %6s" % (
            name, self.words, pct(self.found, self.words), pct(self.reported - self.junk, self.reported),
            pct(self.boxes, self.found), pct(self.their_found, self.words),
            pct(self.their_reported - self.their_junk, self.their_reported), ours_ms, theirs_ms, ratio)


def screens(args):
    command = not args.no_command
    if command and not shutil.which("tesseract"):
        sys.exit("the tesseract command is missing (Debian package tesseract-ocr)")
    helper = Helper(os.path.abspath(args.build_dir), dict(os.environ))
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    print("ocr on the rendered screens, median of %d (load average %s); tesseract command with OMP_THREAD_LIMIT=1"
          % (args.runs, load_average()))
    print("%-30s %5s %7s %7s %7s | %7s %7s %8s %8s %6s" % ("page", "words", "found", "onpage", "boxes",
                                                          "cmd fnd", "cmd onp", "helper", "command", "ratio"))
    groups = {"tuned": Tally(), "held out": Tally()}
    kinds = {}
    ratios = []
    for name, png, truth in screen_scoring.pages(SCREENS):
        if (args.only and args.only != name) or (args.tuned and truth["heldOut"]):
            continue
        data = base64.b64encode(open(png, "rb").read()).decode()
        reply, _ = helper.request({"cmd": "ocr", "id": 0, "png": data})
        if not reply.get("ok"):
            sys.exit("ocr failed on %s: %s" % (name, reply))
        ours, theirs = [], []
        out = b""
        for n in range(args.runs):
            reply, elapsed = helper.request({"cmd": "ocr", "id": n + 1, "png": data})
            ours.append(elapsed)
            if command:
                out, elapsed = timed(["tesseract", png, "stdout"], env=env)
                theirs.append(elapsed)
        results, reported, junk = screen_scoring.score(truth, reply["elements"])
        their = screen_scoring.text_score(truth, out.decode()) if command else None
        page = Tally()
        page.add(results, reported, junk, their)
        groups["held out" if truth["heldOut"] else "tuned"].add(results, reported, junk, their)
        for r in results:
            kinds.setdefault(r["kind"], Tally()).add([r], 0, [])
        if their:
            for r in their[0]:
                kinds[r["kind"]].their_found += r["found"]
        ours_ms = statistics.median(ours) * 1000
        theirs_ms = statistics.median(theirs) * 1000 if theirs else float("nan")
        ratios.append(ours_ms / theirs_ms if theirs else float("nan"))
        print(page.line(name + ("*" if truth["heldOut"] else ""), "%.0fms" % ours_ms, "%.0fms" % theirs_ms,
                        "%.2f" % (ours_ms / theirs_ms)))
        if args.show:
            print("    missed:", [r["text"] for r in results if not r["found"]])
            print("    box off:", [r["text"] for r in results if r["found"] and not r["box"]])
            print("    not on the page:", junk)
            if command:
                print("    command missed:", [r["text"] for r in their[0] if not r["found"]])
    helper.close()
    print()
    for name, tally in groups.items():
        print(tally.line("all " + name))
    print()
    print("by kind (words found by the helper | by the command)")
    for kind in sorted(kinds):
        print(kinds[kind].line(kind))
    valid = [r for r in ratios if r == r]
    if valid:
        print("\nmedian time ratio %.2f (target at most 0.5); * held out of tuning" % statistics.median(valid))


if __name__ == "__main__":
    main()
