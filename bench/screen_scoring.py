"""Scores OCR output against the ground truth of a rendered screen
(tests/corpus/screens/NAME.json, written by tests/browser/render_screens.mjs).

A true word is found when a reported word has the same text, compared
case-sensitively after the punctuation at both ends is stripped from both
(the engine's reading of a trailing colon or full stop is no word). Each
reported word is used once; among equal words the one whose element box holds
the true word's centre is taken first. A found word's box is right when its
element's box holds the true word's centre. A reported word is on the page
when it was matched to a true word."""
import json
import os
import re

PUNCTUATION = ".,:;!?\"'()\u2019\u201c\u201d"


def normalise(word):
    return word.strip(PUNCTUATION)


def load(path):
    with open(path) as f:
        return json.load(f)


def reported_words(elements):
    out = []
    for index, e in enumerate(elements):
        for w in re.split(r"\s+", e["label"]):
            w = normalise(w)
            if w:
                out.append((w, index))
    return out


def holds(element, x, y):
    return element["x"] <= x <= element["x"] + element["width"] and element["y"] <= y <= element["y"] + element["height"]


def score(truth, elements):
    """Per true word: (word, found, box right); and the reported words with
    whether each was matched."""
    reported = reported_words(elements)
    used = [False] * len(reported)
    results = []
    for word in truth["words"]:
        text = normalise(word["text"])
        if not text:
            continue
        cx, cy = word["x"] + word["width"] / 2, word["y"] + word["height"] / 2
        best = None
        for i, (w, element) in enumerate(reported):
            if used[i] or w != text:
                continue
            if holds(elements[element], cx, cy):
                best = i
                break
            if best is None:
                best = i
        if best is not None:
            used[best] = True
        results.append({"text": text, "kind": word["kind"], "found": best is not None,
                        "box": best is not None and holds(elements[reported[best][1]], cx, cy)})
    junk = [reported[i][0] for i in range(len(reported)) if not used[i]]
    return results, len(reported), junk


def text_score(truth, text):
    """The same for plain text (the tesseract command): found words and
    precision only, no boxes."""
    return score(truth, [{"label": text, "x": -1e9, "y": -1e9, "width": 2e9, "height": 2e9}])


def pages(corpus):
    names = sorted(f[:-5] for f in os.listdir(corpus) if f.endswith(".json"))
    return [(n, os.path.join(corpus, n + ".png"), load(os.path.join(corpus, n + ".json"))) for n in names]
