#!/usr/bin/env python3
"""Reads every document of the public corpora's text-reader folders with
open("text:" + path) and prints, per file and per format, the share of the
peer's words that the root's blocks' text holds in order (a document is read
at 0.9 or more). Run with the test environment's Python after installing the
wheel: .venv/bin/python scripts/corpora_share.py [CORPORA] [FORMAT ...]"""

import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "nilvo-python" / "tests"))

import nilvo  # noqa: E402
from peer_words import module_text, peer_text, share  # noqa: E402

FORMATS = ["pdf", "hwpx", "rtf", "latex", "doc", "docx", "odt", "epub", "html", "markdown", "ofd"]

# Documents the peer reads wrong (or in an order that is not the document's),
# shown beside their share; the share itself is the peer's.
PEER_WRONG = {
    "pdfminer-issue-00369-excel.pdf": "a sheet's 3x3 grid: pdftotext reads its columns as blocks, the rows are read here",
    "pdfminer-issue-1008-inline-ascii85.pdf": "a map: its labels stand in no reading order (all read, in any order 1.0)",
    "pdfminer-pr-00530-ml-lines.pdf": "pdftotext reads the middle column's end before its middle; "
                                      "against pdftotext strip by strip 0.99",
    "hwpxlib-ChangeTrack.hwpx": "the missing word is a tracked deletion (hp:deleteBegin/deleteEnd)",
    "hwpxlib-RectInRect.hwpx": "a floating box's text follows the paragraph that anchors it, whose own text reads on",
    "rtfparserkit-test10001Encoding.rtf": "pandoc ignores \\fcharset78 (Mac Japanese) and reads \\mac bytes",
    "rtfparserkit-testJapaneseJisEncoding.rtf": "pandoc ignores \\fcharset128 (Shift-JIS) and reads windows-1252",
    "rtfparserkit-testJapaneseUtf8Encoding.rtf": "pandoc ignores the font's \\cpg65001 (UTF-8)",
}


def main(argv):
    repo = pathlib.Path(__file__).resolve().parents[1]
    # shared/ stands beside the repository (or beside the folder of work trees)
    found = [p / "shared" / "corpora" for p in (repo.parent, repo.parent.parent) if (p / "shared" / "corpora").is_dir()]
    root = pathlib.Path(argv[0]) if argv else (found or [repo.parent / "shared" / "corpora"])[0]
    formats = argv[1:] or FORMATS
    totals = []
    for fmt in formats:
        folder = root / fmt
        if not folder.is_dir():
            continue
        read = count = 0
        for path in sorted(p for p in folder.iterdir() if p.is_file() and p.name != "README.md"):
            count += 1
            began = time.monotonic()
            try:
                ours = module_text(nilvo.open("text:" + str(path)))
                error = None
            except Exception as e:  # a refusal is a value to show, not a stop
                ours, error = "", f"{type(e).__name__}: {e}"
            took = time.monotonic() - began
            try:
                peer, ordered = peer_text(path, fmt)
                got = share(ours, peer, ordered)
            except Exception as e:
                print(f"  {fmt:9} {path.name}: peer failed: {e}")
                continue
            read += got >= 0.9
            note = f"  [{error}]" if error else ""
            if got < 0.9 and path.name in PEER_WRONG:
                note += f"  (peer wrong: {PEER_WRONG[path.name]})"
            print(f"  {fmt:9} {got:6.3f} {took:6.2f}s {path.name}{note}")
        totals.append((fmt, read, count))
        print(f"{fmt}: {read}/{count} read")
    print("all: " + ", ".join(f"{f} {r}/{c}" for f, r, c in totals))


if __name__ == "__main__":
    main(sys.argv[1:])
