"""The Markdown text reader against pandoc on one generated document.

The chapter of bench/html_text.py (headings, paragraphs with links and
footnotes, code blocks, quotations, lists), its note labels renamed per copy,
is repeated to the size asked (20 MB by default). Prints the median of three
reads in MB/s for nilvo.loads(..., "text-markdown") (parse, walk and model)
and for `pandoc -f markdown -t plain`, their ratio, and the reader's time per
MB at a quarter, half and the whole size, which stays flat when the reading is
linear.

    python3 bench/markdown_text.py [size in MB]

Runs the nilvo installed in the interpreter (the wheel); nothing here asserts
a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import sys
import tempfile

from html_text import chapter_markdown, report


def document_of(size: int, chapter: str) -> str:
    copies = []
    total = 0
    k = 0
    while total < size:
        copy = chapter.replace("[^n", f"[^c{k}n")
        copies.append(copy)
        total += len(copy)
        k += 1
    return "# Bench\n\n" + "".join(copies)


def main() -> None:
    megabytes = float(sys.argv[1]) if len(sys.argv) > 1 else 20.0
    size = int(megabytes * 1_000_000)
    chapter = chapter_markdown(200)
    with tempfile.TemporaryDirectory() as tmp:
        report("text-markdown", "markdown", size, lambda n: document_of(n, chapter), tmp)


if __name__ == "__main__":
    main()
