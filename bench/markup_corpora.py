"""The line-markup corpora read through tasvu: against their peers.

For each document under the corpora folder (rst, org, djot, markdown, usfm, bibtex, fb2, docx, dsl where
present) opens "tasvu:FILE" ("text:FILE" for BibTeX, the same import), takes the text of the root's blocks and prints the share of the peer's words
it holds in order (BibTeX: in any order), or the refusal; then, per format, how many documents read
(share at least 0.9). The peers are those of nilvo-python/tests/peer_words.py.

    python3 bench/markup_corpora.py [CORPORA_DIR] [format ...]

Runs the nilvo installed in the interpreter (the wheel); it measures, it asserts nothing.
"""

from __future__ import annotations

import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "nilvo-python" / "tests"))

import nilvo  # noqa: E402
from peer_words import markup_share  # noqa: E402

FORMATS = ["rst", "org", "djot", "markdown", "usfm", "bibtex", "fb2", "docx", "dsl"]


def main(argv):
    root = Path(argv[0]) if argv and os.path.isdir(argv[0]) else Path("/work/shared/corpora")
    wanted = [a for a in argv if a in FORMATS] or FORMATS
    totals = []
    for fmt in wanted:
        folder = root / fmt
        if not folder.is_dir():
            continue
        read = count = 0
        for path in sorted(folder.iterdir()):
            if not path.is_file() or path.name.endswith(".md") and fmt != "markdown" or path.name == "README.md":
                continue
            count += 1
            try:
                # A .bib file reads through the same BibTeX import on either route.
                route = "text:" if path.suffix == ".bib" else "tasvu:"
                value = markup_share(path, nilvo.open(route + str(path)))
                note = f"{value:.3f}"
                read += value >= 0.9
            except Exception as error:  # a refusal is a result here
                note = "refused: " + str(error).splitlines()[0][:160]
            print(f"{fmt:9} {path.name:44} {note}", flush=True)
        totals.append((fmt, read, count))
    for fmt, read, count in totals:
        print(f"{fmt:9} {read}/{count} read")


if __name__ == "__main__":
    main(sys.argv[1:])
