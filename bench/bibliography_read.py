"""BibTeX bibliographies read on the text route against bibtexparser.

Generates .bib files of 10,000 and 100,000 entries (books and articles with
five to seven fields, braced, quoted and numeric values) and prints, for
each, the best of three runs of `nilvo.open("text:FILE")` followed by a
query over every entry's key (reading, the import, the fendoquestil terms
and the model), and of the system Python's bibtexparser 1.x parsing the same
text (`bibtexparser.loads`, in a child process so its own import is not
counted; one run, as it takes minutes at 100,000 entries), their ratio, and the reader's time per 10,000 entries, which stays
flat when the reading is linear.

    python3 bench/bibliography_read.py [entries ...]

Runs the nilvo installed in the interpreter (the wheel); nothing here asserts
a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import os
import subprocess
import sys
import tempfile
import time

import nilvo

PEER = """
import sys, time
import bibtexparser
text = open(sys.argv[1], encoding="utf-8").read()
start = time.perf_counter()
db = bibtexparser.loads(text)
took = time.perf_counter() - start
assert len(db.entries) == int(sys.argv[2]), len(db.entries)
print(took)
"""


def bibliography(entries: int) -> str:
    parts = []
    for k in range(entries):
        if k % 2:
            parts.append(
                f"@article{{doe{k},\n  author = {{Doe, Jane and Roe, Richard}},\n"
                f"  title = {{On {{Gardens}} and Walls, part {k}}},\n  journal = \"Journal of Walls\",\n"
                f"  volume = {k % 90},\n  pages = {{1--{k % 300 + 2}}},\n  year = {{2020}}\n}}\n\n"
            )
        else:
            parts.append(
                f"@Book{{knuth{k},\n  author = {{Donald E. Knuth}},\n  title = {{The {{\\TeX}}book, volume {k}}},\n"
                f"  publisher = {{Addison-Wesley}},\n  address = {{Reading, Mass.}},\n  year = 1984\n}}\n\n"
            )
    return "".join(parts)


def best_of_three(run) -> float:
    best = None
    for _ in range(3):
        start = time.perf_counter()
        run()
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    return best


def main() -> None:
    sizes = [int(a) for a in sys.argv[1:]] or [10_000, 100_000]
    system = "/usr/bin/python3"
    with tempfile.TemporaryDirectory() as tmp:
        for entries in sizes:
            path = os.path.join(tmp, f"refs{entries}.bib")
            with open(path, "w", encoding="utf-8") as out:
                out.write(bibliography(entries))

            def read() -> None:
                keys = nilvo.open("text:" + path).values("//bib::onym")
                assert len(keys) == entries, len(keys)

            ours = best_of_three(read)
            peer = float(subprocess.run([system, "-c", PEER, path, str(entries)], check=True,
                                        capture_output=True, text=True).stdout)
            print(f"{entries:>7} entries, {os.path.getsize(path) / 1e6:6.1f} MB: nilvo {ours:7.3f} s "
                  f"({ours / entries * 10_000:.3f} s per 10,000), bibtexparser {peer:7.3f} s, "
                  f"ratio {ours / peer:.3f}")


if __name__ == "__main__":
    main()
