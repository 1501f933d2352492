"""The Word reader against pandoc on one generated package of 200,000 paragraphs.

Writes, once, a DOCX of 200,000 paragraphs with python3-docx (Debian's, run
by the system Python; every fiftieth a heading with a direct outline level,
the rest three runs each), and a tenth of it, under build/bench-data. Then
prints, for each file, the median of three whole-process runs (one when a run
passes a minute) of a Python process that opens the file into the text model
(`nilvo.open("text:FILE")`) and of `pandoc -t plain`. The ratio of the two
sizes' open times, measured inside the process, shows whether the reading
stays linear (x10 input, at most x11 time is the goal). pandoc takes minutes
on the larger file.

    .venv/bin/python bench/docx_reader.py

Needs the nilvo wheel installed in the running Python. Nothing here asserts
a speed; run it on a quiet machine.
"""

from __future__ import annotations

import pathlib
import shutil
import statistics
import subprocess
import sys
import time
import zipfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
DATA = ROOT / "build" / "bench-data"

# python-docx looks the section properties up on every paragraph it adds,
# which grows with the body; so one block of paragraphs is written through its
# API and then repeated as copies of those elements.
WRITER = r"""
import copy, sys
from docx import Document
from docx.oxml import OxmlElement
from docx.oxml.ns import qn

paragraphs = int(sys.argv[2])
block = 1000
document = Document()
words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod".split()
made = []
for i in range(block):
    if i % 50 == 0:
        heading = document.add_heading(f"Section {i // 50}", 1)
        level = OxmlElement("w:outlineLvl")
        level.set(qn("w:val"), "0")
        heading._p.get_or_add_pPr().append(level)
        made.append(heading._p)
        continue
    paragraph = document.add_paragraph(" ".join(words[(i * 7 + k * 3) % len(words)] for k in range(6)) + " ")
    paragraph.add_run(f"run {i}").bold = True
    paragraph.add_run(" and the rest of the sentence.")
    made.append(paragraph._p)
section = document.element.body.sectPr
for _ in range(paragraphs // block - 1):
    for element in made:
        section.addprevious(copy.deepcopy(element))
document.save(sys.argv[1])
"""

# Prints the seconds the open took inside the process, which the linearity
# line compares (the interpreter's start is the same for both sizes).
READER = """
import sys, time, nilvo
start = time.perf_counter()
d = nilvo.open("text:" + sys.argv[1])
print(time.perf_counter() - start)
assert d.values("//paragraph @| count")[0] > 0
"""


def write_with(writer: str, missing: str, path: pathlib.Path, paragraphs: int) -> None:
    """Runs the writer script under the system Python, once per file."""
    if path.exists():
        return
    system = shutil.which("python3", path="/usr/bin")
    if system is None:
        sys.exit(missing)
    DATA.mkdir(parents=True, exist_ok=True)
    subprocess.run([system, "-c", writer, str(path), str(paragraphs)], check=True)


def median_run(command: list[str]) -> tuple[float, str]:
    """The median wall time, and the output of the run it came from. A run of
    more than a minute is not repeated: its noise is small beside it."""
    runs = []
    for _ in range(3):
        start = time.perf_counter()
        done = subprocess.run(command, check=True, capture_output=True, text=True)
        runs.append((time.perf_counter() - start, done.stdout))
        if runs[-1][0] > 60:
            break
    runs.sort()
    return runs[len(runs) // 2]


def compare(files: list[tuple[pathlib.Path, int]], body_member: str) -> None:
    """Prints each file's times against pandoc's, then the growth from the first to the last."""
    results = {}
    for path, paragraphs in files:
        ours, printed = median_run([sys.executable, "-c", READER, str(path)])
        peer, _ = median_run(["pandoc", "-t", "plain", str(path), "-o", "/dev/null"])
        results[paragraphs] = float(printed)
        size = path.stat().st_size / 1e6
        with zipfile.ZipFile(path) as package:
            body = package.getinfo(body_member).file_size / 1e6
        print(f"{path.name}: {size:.1f} MB ({body:.1f} MB of body XML), {paragraphs} paragraphs: "
              f"nilvo {ours:.2f} s, pandoc -t plain {peer:.2f} s, ratio {ours / peer:.2f}")
    (_, small), (_, large) = files[0], files[-1]
    print(f"x{large // small} paragraphs: x{results[large] / results[small]:.1f} time of the open inside the process")


def main() -> None:
    files = [(DATA / "docx-20k.docx", 20_000), (DATA / "docx-200k.docx", 200_000)]
    for path, paragraphs in files:
        write_with(WRITER, "python3-docx under /usr/bin/python3 writes the file", path, paragraphs)
    compare(files, "word/document.xml")


if __name__ == "__main__":
    main()
