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
sys.path.insert(0, str(ROOT / "nilvo-python" / "tests"))
from docx_files import PYTHON_DOCX_NUMBERED  # noqa: E402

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

# The same copying for the table's rows and the list paragraphs.
STRUCTURES = r"""
import copy, sys
from docx import Document
from docx.oxml import OxmlElement
from docx.oxml.ns import qn

document = Document()
table = document.add_table(rows=100, cols=3)
for r, row in enumerate(table.rows):
    for c, cell in enumerate(row.cells):
        cell.text = f"cell {r} {c}"
table.rows[0]._tr.get_or_add_trPr().append(OxmlElement("w:tblHeader"))
rows = [row._tr for row in table.rows[1:]]
for _ in range(int(sys.argv[2]) // 99):
    for tr in rows:
        table._tbl.append(copy.deepcopy(tr))
block = []
for i in range(1000):
    paragraph = document.add_paragraph(f"item {i} of the list", style="List Bullet" if i % 2 == 0 else "List Number")
    numbered(paragraph, 1 if (i // 500) % 2 == 0 else 5, i % 2)
    block.append(paragraph._p)
section = document.element.body.sectPr
for _ in range(int(sys.argv[3]) // 1000 - 1):
    for element in block:
        section.addprevious(copy.deepcopy(element))
document.save(sys.argv[1])
""".replace("from docx.oxml.ns import qn\n", "from docx.oxml.ns import qn\n" + PYTHON_DOCX_NUMBERED, 1)

# Prints the seconds the open took inside the process, which the linearity
# line compares (the interpreter's start is the same for both sizes).
READER = """
import sys, time, nilvo
start = time.perf_counter()
d = nilvo.open("text:" + sys.argv[1])
print(time.perf_counter() - start)
assert d.values("//paragraph @| count")[0] > 0
"""


def write_with(writer: str, missing: str, path: pathlib.Path, *sizes: int) -> None:
    """Runs the writer script under the system Python, once per file."""
    if path.exists():
        return
    system = shutil.which("python3", path="/usr/bin")
    if system is None:
        sys.exit(missing)
    DATA.mkdir(parents=True, exist_ok=True)
    subprocess.run([system, "-c", writer, str(path), *map(str, sizes)], check=True)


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
    structures = DATA / "docx-table-lists.docx"
    write_with(STRUCTURES, "python3-docx under /usr/bin/python3 writes the file", structures, 9_900, 50_000)
    ours, _ = median_run([sys.executable, "-c", READER.replace("//paragraph", "//ordered-item"), str(structures)])
    peer, _ = median_run(["pandoc", "-t", "plain", str(structures), "-o", "/dev/null"])
    print(f"{structures.name}: 10,000 rows, 50,000 list paragraphs: nilvo {ours:.2f} s, pandoc -t plain {peer:.2f} s, "
          f"ratio {ours / peer:.2f}")


if __name__ == "__main__":
    main()
