"""Verse milestones of lit: on texts without paragraphs.

Generates an OSIS chapter of N verses with no paragraph around them and a
USFM book set as one paragraph, and prints, for each, the best of three runs
of reading it through `lit:FILE?scheme=verse` (every verse a milestone of
the one block) beside the same file read through `lit:FILE` (no milestones),
and their ratio. The placement of a milestone must not walk the milestones
already placed in its block: the ratio stays near 1 as N grows.

    python3 bench/lit_milestones.py [verses ...]

Runs the nilvo installed in the interpreter (the wheel); nothing here asserts
a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import os
import sys
import tempfile

import nilvo
from timing import best_seconds


def osis(verses: int) -> str:
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<osis xmlns="http://www.bibletechnologies.net/2003/OSIS/namespace">'
             '<osisText osisIDWork="B"><div type="book" osisID="Gen"><chapter osisID="Gen.1">\n']
    for v in range(1, verses + 1):
        parts.append(f'<verse osisID="Gen.1.{v}" sID="Gen.1.{v}"/>And the word {v} went on over the water.'
                     f'<verse eID="Gen.1.{v}"/>\n')
    parts.append("</chapter></div></osisText></osis>\n")
    return "".join(parts)


def usfm(verses: int) -> str:
    parts = ["\\id GEN\n\\c 1\n\\p\n"]
    for v in range(1, verses + 1):
        parts.append(f"\\v {v} And the word {v} went on over the water.\n")
    return "".join(parts)


def main() -> None:
    counts = [int(a) for a in sys.argv[1:]] or [10_000, 40_000, 80_000]
    with tempfile.TemporaryDirectory() as tmp:
        for name, make, extension in (("OSIS chapter", osis, "osis.xml"), ("USFM paragraph", usfm, "usfm")):
            for verses in counts:
                path = os.path.join(tmp, f"book{verses}.{extension}")
                with open(path, "w", encoding="utf-8") as out:
                    out.write(make(verses))
                found = nilvo.open(f"lit:{path}?scheme=verse").values("//milestone @| count")
                plain = best_seconds(lambda: nilvo.open(f"lit:{path}").values("//paragraph @| count"))
                scheme = best_seconds(lambda: nilvo.open(f"lit:{path}?scheme=verse").values("//paragraph @| count"))
                print(f"{name} of {verses:6} verses ({found[0]} milestones): without the scheme {plain:7.3f} s, "
                      f"with it {scheme:7.3f} s, ratio {scheme / plain:5.2f}", flush=True)


if __name__ == "__main__":
    main()
