"""The OpenDocument text reader against pandoc on one generated package of 200,000 paragraphs.

Writes, once, an ODT of 200,000 paragraphs with odfpy (Debian's python3-odf,
run by the system Python; every fiftieth a heading, the rest with an italic
span each), and a tenth of it, under build/bench-data. Then prints, for each
file, the median of three whole-process runs (one when a run passes a
minute) of a Python process that opens the file into the text model and of
`pandoc -t plain`, and the ratio of the two sizes' open times inside the
process (x10 input, at most x11 time is the goal; within 2x of pandoc).

    .venv/bin/python bench/odt_reader.py

Needs the nilvo wheel installed in the running Python. Nothing here asserts
a speed; run it on a quiet machine.
"""

from __future__ import annotations

from docx_reader import DATA, compare, write_with

WRITER = r"""
import sys
from odf.opendocument import OpenDocumentText
from odf.style import Style, TextProperties
from odf.text import H, P, Span

paragraphs = int(sys.argv[2])
document = OpenDocumentText()
tilt = Style(name="T1", family="text")
tilt.addElement(TextProperties(fontstyle="italic"))
document.automaticstyles.addElement(tilt)
words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod".split()
for i in range(paragraphs):
    if i % 50 == 0:
        document.text.addElement(H(outlinelevel=1, text=f"Section {i // 50}"))
        continue
    paragraph = P(text=" ".join(words[(i * 7 + k * 3) % len(words)] for k in range(6)) + " ")
    paragraph.addElement(Span(stylename=tilt, text=f"run {i}"))
    paragraph.addText(" and the rest of the sentence.")
    document.text.addElement(paragraph)
document.save(sys.argv[1])
"""


def main() -> None:
    files = [(DATA / "odt-20k.odt", 20_000), (DATA / "odt-200k.odt", 200_000)]
    for path, paragraphs in files:
        write_with(WRITER, "python3-odf under /usr/bin/python3 writes the file", path, paragraphs)
    compare(files, "content.xml")


if __name__ == "__main__":
    main()
