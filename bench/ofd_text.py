"""The OFD text reader on a generated package of 2,000 pages.

No tool writes OFD, so the package is hand-written parts zipped by zipfile
(tests/ofd_fixture.py), 40 lines of two runs each per page. Prints the median
of three runs of nilvo.open("text:...") walking every line, and the time per
page at a fifth, half and the whole page count, which stays flat when the
reading is linear.

    python3 bench/ofd_text.py [pages]

Runs the nilvo installed in the interpreter (the wheel); nothing here asserts
a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import pathlib
import sys
import tempfile

import nilvo

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "nilvo-python" / "tests"))
from html_text import median_seconds  # noqa: E402
from ofd_fixture import page, text_object, write_ofd  # noqa: E402


def page_content(lines: int) -> str:
    objects = []
    for i in range(lines):
        y = 10 + 6 * i
        objects.append(text_object(f"10 {y} 80 5", f"word{i}") + text_object(f"100 {y} 80 5", f"next{i}"))
    return page("".join(objects))


def walk(path: pathlib.Path) -> int:
    return len(nilvo.open(f"text:{path}").values("//line::"))


def main() -> None:
    pages = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
    content = page_content(40)
    with tempfile.TemporaryDirectory() as tmp:
        docs = {}
        for count in sorted({max(1, pages // 5), max(1, pages // 2), pages}):
            docs[count] = pathlib.Path(tmp) / f"doc{count}.ofd"
            write_ofd(docs[count], [content] * count)
        whole = docs[pages]
        lines = walk(whole)
        seconds = median_seconds(lambda: walk(whole))
        print(f"{pages} pages, {lines} lines: nilvo {1000 * seconds:.1f} ms")
        for count, path in docs.items():
            each = median_seconds(lambda: walk(path))
            print(f"  {count:6d} pages: {1000 * each / count:.3f} ms per page")


if __name__ == "__main__":
    main()
