"""The DjVu text reader against `djvutxt` on a bundled document of many pages.

djvulibre-bin's programs write the document (tests/djvu_fixture.py: cjb2
pages, hidden text set by djvused, which stores it BZZ-compressed, bundled by
djvm with its compressed directory), 500 pages by default, each with a column
of paragraphs of lines with word zones. Prints the median
of three runs of nilvo.open("text:...") walking every line and of `djvutxt`
(the peer a user would pick, run as a program), their ratio, and the reader's
time per page at a fifth, half and the whole page count, which stays flat when
the reading is linear. The goal is within 1x of djvutxt.

    python3 bench/djvu_text.py [pages]

Runs the nilvo installed in the interpreter (the wheel); nothing here asserts
a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import pathlib
import subprocess
import sys
import tempfile

import nilvo

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "nilvo-python" / "tests"))
from djvu_fixture import write_djvu  # noqa: E402
from html_text import median_seconds  # noqa: E402


def page_text(lines: int) -> str:
    parts = []
    for i in range(lines):
        y = 290 - 5 * i
        parts.append(f'(line 10 {y - 4} 190 {y} (word 10 {y - 4} 90 {y} "word{i}") (word 100 {y - 4} 190 {y} "next{i}"))')
    return ("(page 0 0 200 300 (column 0 0 200 300 (region 0 0 200 300 (para 0 0 200 300 "
            + " ".join(parts) + "))))")


def walk(path: pathlib.Path) -> int:
    return len(nilvo.open(f"text:{path}").values("//line::"))


def main() -> None:
    pages = int(sys.argv[1]) if len(sys.argv) > 1 else 500
    text = page_text(50)
    with tempfile.TemporaryDirectory() as tmp:
        docs = {}
        for count in sorted({max(1, pages // 5), max(1, pages // 2), pages}):
            docs[count] = pathlib.Path(tmp) / f"doc{count}.djvu"
            write_djvu(docs[count], [(text, "")] * count)
        whole = docs[pages]
        lines = walk(whole)
        ours = median_seconds(lambda: walk(whole))
        peer = median_seconds(lambda: subprocess.run(["djvutxt", str(whole)], check=True, capture_output=True))
        print(f"{pages} pages, {lines} lines: nilvo {1000 * ours:.1f} ms, djvutxt {1000 * peer:.1f} ms, "
              f"ratio {ours / peer:.2f}x of djvutxt's time")
        for count, path in docs.items():
            seconds = median_seconds(lambda: walk(path))
            print(f"  {count:6d} pages: {1000 * seconds / count:.3f} ms per page")


if __name__ == "__main__":
    main()
