"""The EPUB reader against pandoc on generated publications of 30 and 300 chapters.

Writes, once, an EPUB of 300 chapters of about 100 KB of XHTML each (30 MB
of chapter text) with ebooklib (Debian's python3-ebooklib, run by the system
Python; each chapter a heading, paragraphs with a link into the next chapter
and a note), and one of 30 such chapters, under build/bench-data. Then
prints, for each file, the median of three whole-process runs of a Python
process that opens it into the text model (`nilvo.open("text:FILE")`) and of
`pandoc -f epub -t plain`. The ratio of the two sizes' open times, measured
inside the process, shows whether the reading stays linear in chapters
(x10 chapters, at most x11 time is the goal). pandoc takes many minutes on
the larger file.

    .venv/bin/python bench/epub_reader.py

Needs the nilvo wheel installed in the running Python. Nothing here asserts
a speed; run it on a quiet machine.
"""

from __future__ import annotations

import pathlib
import shutil
import subprocess
import sys

from docx_reader import DATA, median_run

WRITER = r"""
import sys
from ebooklib import epub

chapters = int(sys.argv[2])
words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod".split()
book = epub.EpubBook()
book.set_identifier("bench")
book.set_title("Bench")
book.set_language("en")
spine = []
for c in range(chapters):
    parts = [f'<h1 id="top">Chapter {c}</h1>']
    for p in range(400):
        text = " ".join(words[(p * 7 + k * 3) % len(words)] for k in range(30))
        parts.append(f'<p id="p{p}">{text} <a href="ch{(c + 1) % chapters}.xhtml#p{p}">next</a>'
                     f'<a epub:type="noteref" href="#n{p}">{p}</a></p>')
    parts += [f'<aside epub:type="footnote" id="n{p}"><p>Note {p}.</p></aside>' for p in range(400)]
    item = epub.EpubHtml(title=f"Chapter {c}", file_name=f"ch{c}.xhtml", lang="en")
    item.content = "<html><body>" + "".join(parts) + "</body></html>"
    book.add_item(item)
    spine.append(item)
book.add_item(epub.EpubNcx())
book.add_item(epub.EpubNav())
book.spine = spine
epub.write_epub(sys.argv[1], book)
"""

READER = """
import sys, time, nilvo
start = time.perf_counter()
d = nilvo.open("text:" + sys.argv[1])
print(time.perf_counter() - start)
assert d.values("/section @| count")[0] > 0
"""


def write(path: pathlib.Path, chapters: int) -> None:
    if path.exists():
        return
    system = shutil.which("python3", path="/usr/bin")
    if system is None:
        sys.exit("python3-ebooklib under /usr/bin/python3 writes the file")
    DATA.mkdir(parents=True, exist_ok=True)
    subprocess.run([system, "-c", WRITER, str(path), str(chapters)], check=True)


def main() -> None:
    files = [(DATA / "epub-30.epub", 30), (DATA / "epub-300.epub", 300)]
    for path, chapters in files:
        write(path, chapters)
    results = {}
    for path, chapters in files:
        ours, printed = median_run([sys.executable, "-c", READER, str(path)])
        peer, _ = median_run(["pandoc", "-f", "epub", "-t", "plain", str(path), "-o", "/dev/null"])
        results[chapters] = float(printed)
        print(f"{path.name}: {path.stat().st_size / 1e6:.1f} MB, {chapters} chapters: "
              f"nilvo {ours:.2f} s, pandoc -t plain {peer:.2f} s, ratio {ours / peer:.2f}")
    print(f"x10 chapters: x{results[300] / results[30]:.1f} time of the open inside the process")


if __name__ == "__main__":
    main()
