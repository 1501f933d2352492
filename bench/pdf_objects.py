"""A PDF opened as its object tree, against `qpdf --json` dumping the same tree.

Writes a PDF of 2,000 pages of Helvetica text (about 50 MB) with reportlab
(Debian python3-reportlab under /usr/bin/python3), rewrites it with
`qpdf --object-streams=generate --compress-streams=n` (content kept as written), then prints the median of three runs of
nilvo.open and a walk over every node (`//* @| count`) against the median of
`qpdf --json` over the same file, and the ratio. Files of 500 and 1,000
pages show the time per object staying flat when the build is linear.

    .venv/bin/python bench/pdf_objects.py [pages]

Nothing here asserts a speed; run it on a quiet machine.
"""

from __future__ import annotations

import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import nilvo

WRITE = r"""
import sys
from reportlab.pdfgen import canvas
pages = int(sys.argv[2])
c = canvas.Canvas(sys.argv[1], pageCompression=0, invariant=1)
line = "The quarterly figures rose in every region but one; see the table. "
for p in range(pages):
    c.setFont("Helvetica", 3)
    for row in range(260):
        c.drawString(36, 800 - row * 3, "%d.%d %s" % (p, row, line))
    c.bookmarkPage("p%d" % p)
    c.addOutlineEntry("Page %d" % (p + 1), "p%d" % p, level=0)
    c.linkURL("https://example.org/%d" % p, (36, 36, 200, 48))
    c.showPage()
c.save()
"""


def write_pdf(folder: pathlib.Path, pages: int) -> pathlib.Path:
    plain = folder / f"plain-{pages}.pdf"
    packed = folder / f"packed-{pages}.pdf"
    system = shutil.which("python3", path="/usr/bin")
    if system is None:
        sys.exit("needs /usr/bin/python3 with reportlab")
    subprocess.run([system, "-c", WRITE, str(plain), str(pages)], check=True)
    # The content streams stay as written, so the file keeps its size.
    subprocess.run(["qpdf", "--object-streams=generate", "--compress-streams=n", str(plain), str(packed)], check=True)
    return packed


def median_of(run, times: int = 3) -> float:
    spans = []
    for _ in range(times):
        start = time.perf_counter()
        run()
        spans.append(time.perf_counter() - start)
    return statistics.median(spans)


def nilvo_walk(path: pathlib.Path) -> int:
    return nilvo.open(str(path)).values("//* @| count")[0]


def qpdf_json(path: pathlib.Path) -> None:
    subprocess.run(["qpdf", "--json", str(path)], check=True, stdout=subprocess.DEVNULL)


def main() -> None:
    pages = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        for count in sorted({pages // 4, pages // 2, pages}):
            path = write_pdf(folder, count)
            nodes = nilvo_walk(path)
            ours = median_of(lambda: nilvo_walk(path))
            peer = median_of(lambda: qpdf_json(path))
            size = os.path.getsize(path) / 1e6
            print(f"{count:6d} pages {size:7.1f} MB {nodes:9d} nodes: nilvo {ours:6.2f} s "
                  f"({ours / nodes * 1e6:5.2f} us/node), qpdf --json {peer:6.2f} s, ratio {ours / peer:4.2f}")


if __name__ == "__main__":
    main()
