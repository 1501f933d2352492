"""How much of pdftotext's reading of each PDF the "text:" source holds: the
share of pdftotext's words found in ours in the same order (peer_words.py),
per file, over every PDF of the public corpora (../shared/corpora, and
NILVO_HELD_CORPORA's where it names the held-back half), every PDF in the
tree's test data, and the PDFs the tests' producers write
(nilvo-python/tests/pdf_producers.py: pdflatex, LibreOffice, groff, ps2pdf,
reportlab, fpdf2),
written afresh into a temporary folder (or into --keep DIR); a file met twice
(a copy kept in two test folders) is counted once. A file is read at 0.9 or
more; the last lines give how many are, and how many more pdftotext reads out
of the order their paragraphs were written in (a producer's page whose order
is known: the share of those words in order, ours against pdftotext's), how
many of the producers' letter-spaced, maths, note, column and right-to-left
documents read at 0.95 or more (hyphenated words joined, or against the
order written where pdftotext's is wrong), and the time both readings took
over all the pages (ours: opening and the lines' text; pdftotext: its process).

    .venv/bin/python bench/pdf_words.py [--keep DIR] [--no-producers] [PDF ...]

Run with the test environment's Python after installing the wheel. Given
PDFs, only those are measured.
"""

from __future__ import annotations

import hashlib
import os
import pathlib
import re
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "nilvo-python" / "tests"))

import nilvo  # noqa: E402
from pdf_producers import every_producer  # noqa: E402
from peer_words import in_order_share, module_text, pdftotext_text, share, words  # noqa: E402


def corpora_pdfs():
    found = [p / "shared" / "corpora" for p in (ROOT.parent, ROOT.parent.parent) if (p / "shared" / "corpora").is_dir()]
    folders = found[:1]
    if os.environ.get("NILVO_HELD_CORPORA"):
        folders.append(pathlib.Path(os.environ["NILVO_HELD_CORPORA"]))
    for folder in folders:
        yield from sorted(folder.rglob("*.pdf"))


def tree_pdfs():
    for pattern in ("nilvo-*/tests/data/**/*.pdf", "nilvo-python/tests/cases/data/**/*.pdf"):
        yield from sorted(ROOT.glob(pattern))


TIMES = {"ours": 0.0, "pdftotext": 0.0, "pages": 0}
JOINED = {}
WRITTEN = {}
# The documents of letter spacing, spaced strings, maths scripts, note marks,
# text under columns and right-to-left runs: each should read at 0.95 or more
# (hyphenated words joined; against the order written where pdftotext's is wrong).
SPACING_KINDS = ("latex spaced", "postscript spaced", "reportlab spaced", "fpdf2 spaced", "multicol",
                 "libreoffice spaced", "groff manual", "groff notes")


def measure(path, written=None):
    """(share, note): the note says why no share could be had, or (for a
    producer's file whose paragraphs' order is known) the share of those
    paragraphs' words that each reading holds in order, where pdftotext's is
    the lower: a page the peer reads wrong."""
    try:
        start = time.perf_counter()
        peer = pdftotext_text(path)
        theirs = time.perf_counter() - start
    except Exception as e:  # a file the peer refuses (encrypted) has nothing to compare
        return None, f"pdftotext refuses it: {str(e).splitlines()[0][:80]}"
    try:
        start = time.perf_counter()
        document = nilvo.open("text:" + str(path))
        ours = module_text(document)
        TIMES["ours"] += time.perf_counter() - start
        TIMES["pdftotext"] += theirs
        TIMES["pages"] += peer.count("\f") or 1
    except Exception as e:
        return 0.0, f"{type(e).__name__}: {e}"
    got = share(ours, peer)
    # The same with the words hyphenated at lines' ends joined in both.
    JOINED[str(path)] = share(re.sub(r"-\n", "", ours), re.sub(r"-\n", "", peer))
    if written:
        WRITTEN[str(path)] = in_order_share(words(written), words(re.sub(r"-\n", "", ours)))
    if written and got < 0.9:
        # pdftotext joins a word hyphenated at a line's end; the lines keep it parted.
        mine = in_order_share(words(written), words(re.sub(r"-\n", "", ours)))
        theirs = in_order_share(words(written), words(re.sub(r"-\n", "", peer)))
        if theirs < mine:
            return got, f"pdftotext wrong: of the words as written, in order, ours {mine:.3f}, pdftotext's {theirs:.3f}"
    return got, ""


def main(argv):
    keep = None
    producers = True
    given = []
    while argv:
        arg = argv.pop(0)
        if arg == "--keep":
            keep = pathlib.Path(argv.pop(0))
        elif arg == "--no-producers":
            producers = False
        else:
            given.append(pathlib.Path(arg))
    results = []
    spacing = []
    seen = {}

    def report(path, label, written=None):
        digest = hashlib.sha256(path.read_bytes()).hexdigest()
        if digest in seen:
            print(f"   =   {label}  (a copy of {seen[digest]})")
            return
        seen[digest] = label
        got, note = measure(path, written)
        if got is None:
            print(f"   -   {label}  ({note})")
            return
        results.append((got, label, note.startswith("pdftotext wrong")))
        if label.startswith(SPACING_KINDS):
            figure = JOINED[str(path)]
            if note.startswith("pdftotext wrong"):
                figure = WRITTEN[str(path)]
            spacing.append((figure, label))
        print(f"{got:6.3f} {label}" + (f"  ({note})" if note else ""), flush=True)

    if given:
        for path in given:
            report(path, str(path))
    else:
        for path in corpora_pdfs():
            report(path, f"corpora/{path.name}")
        for path in tree_pdfs():
            report(path, str(path.relative_to(ROOT)))
        if producers:
            with tempfile.TemporaryDirectory() as tmp:
                folder = keep or pathlib.Path(tmp)
                for path, what, failure, written in every_producer(folder):
                    if path is None:
                        print(f"   -   {what}: the producer failed: {failure}")
                    else:
                        report(path, f"{what}: {path.name}", written)
    read = sum(1 for got, _, _ in results if got >= 0.9)
    wrong = sum(1 for got, _, peer_wrong in results if got < 0.9 and peer_wrong)
    count = max(len(results), 1)
    print(f"read (0.9 or more): {read} of {len(results)} ({100 * read / count:.0f}%); with the {wrong} "
          f"pdftotext reads out of their written order: {read + wrong} ({100 * (read + wrong) / count:.0f}%)")
    if spacing:
        low = min(spacing)
        print(f"letter spacing, scripts, notes, columns, right to left: {sum(1 for f, _ in spacing if f >= 0.95)} of "
              f"{len(spacing)} at 0.95 or more; the lowest {low[0]:.3f} ({low[1]})")
    print(f"time: {TIMES['pages']} pages, ours {TIMES['ours']:.2f} s, pdftotext {TIMES['pdftotext']:.2f} s")
    below = [label for got, label, peer_wrong in results if got < 0.9 and not peer_wrong]
    if below:
        print("below 0.9, pdftotext not shown wrong: " + ", ".join(below))


if __name__ == "__main__":
    main(sys.argv[1:])
