"""The HTML text reader against pandoc on one pandoc-written page.

pandoc writes one chapter (headings, paragraphs with links and footnotes,
code blocks, quotations, lists) from generated Markdown; the chapter's body,
its note ids renumbered per copy, is repeated to the size asked (20 MB by
default). Prints the median of three reads in MB/s for nilvo.loads(...,
"text-html") (parse, walk and model) and for `pandoc -f html -t plain` (the
peer a user would pick), their ratio, and the reader's time per MB at a
quarter, half and the whole size, which stays flat when the reading is linear.
A second page holds a pandoc-written table of 10,000 rows (and of 5,000, to
show the time per row flat) and a JSON-LD script of about 1 MB in its head.

    python3 bench/html_text.py [size in MB]

Runs the nilvo installed in the interpreter (the wheel); nothing here asserts
a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import statistics
import subprocess
import sys
import tempfile
import time
import pathlib

import nilvo


def chapter_markdown(sections: int) -> str:
    parts = []
    for i in range(sections):
        parts.append(f"## Section {i}\n\nA paragraph with a [link](#section-{(i + 1) % sections}) and a note.[^n{i}]"
                     f" Words follow words, *emphasis* and `code` among them.\n\n"
                     f"```{{.python .language-python}}\ndef f{i}(x):\n    return x + {i}\n```\n\n"
                     f"> A quotation in section {i}.\n\n1. first\n2. second\n\n[^n{i}]: The note of section {i}.\n\n")
    return "".join(parts)


def page_of(size: int, chapter: str) -> str:
    body_start = chapter.index("<h2")
    body = chapter[body_start:]
    copies = []
    total = 0
    k = 0
    while total < size:
        copy = body.replace('id="fn', f'id="c{k}fn').replace('href="#fn', f'href="#c{k}fn')
        copies.append(copy)
        total += len(copy)
        k += 1
    return "<!DOCTYPE html><html><head><title>bench</title></head><body>" + "".join(copies) + "</body></html>"


def median_seconds(run) -> float:
    times = []
    for _ in range(3):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def report(word: str, pandoc_from: str, size: int, document_of, directory: str) -> None:
    """Reads document_of(size) with loads(word) and with pandoc, then a quarter and half of it."""
    text = document_of(size)
    path = pathlib.Path(directory) / ("input." + pandoc_from)
    path.write_text(text)
    mb = len(text.encode()) / 1e6
    ours = median_seconds(lambda: nilvo.loads(text, word))
    peer = median_seconds(lambda: subprocess.run(["pandoc", "-f", pandoc_from, "-t", "plain", str(path)],
                                                 check=True, capture_output=True))
    print(f"{mb:.1f} MB: nilvo {word} {mb / ours:.1f} MB/s, pandoc -t plain {mb / peer:.2f} MB/s, "
          f"ratio {peer / ours:.1f}x")
    for fraction in (0.25, 0.5, 1.0):
        part = document_of(int(size * fraction))
        seconds = median_seconds(lambda: nilvo.loads(part, word))
        print(f"  {len(part) / 1e6:6.1f} MB: {1000 * seconds / (len(part) / 1e6):.1f} ms per MB")


def ours_and_pandoc(text: str, page: pathlib.Path) -> tuple[float, float, float]:
    """The page's size in MB and the median seconds of nilvo's reading and of pandoc's."""
    page.write_text(text)
    ours = median_seconds(lambda: nilvo.loads(text, "text-html"))
    peer = median_seconds(lambda: subprocess.run(["pandoc", "-f", "html", "-t", "plain", str(page)],
                                                 check=True, capture_output=True))
    return len(text.encode()) / 1e6, ours, peer


def table_page(rows: int, tmp: pathlib.Path) -> str:
    """A pandoc-written pipe table of `rows` rows under a head with a JSON-LD script of about 1 MB."""
    lines = ["| name | size | note |", "|------|-----:|------|"]
    lines += [f"| item {i} | {i} | note {i % 97} |" for i in range(rows)]
    source = tmp / "table.md"
    source.write_text("\n".join(lines) + "\n")
    body = subprocess.run(["pandoc", "-f", "markdown", "-t", "html5", str(source)],
                          check=True, capture_output=True, text=True).stdout
    members = ",".join(f'"m{i}":{{"name":"value {i}","n":{i}}}' for i in range(20_000))
    script = '{"@context":"https://schema.org","@type":"Dataset",' + members + ',"keywords":["a","b"]}'
    return ('<!DOCTYPE html><html><head><title>table</title><script type="application/ld+json">' + script +
            "</script></head><body>" + body + "</body></html>")


def report_table_page(tmp: pathlib.Path) -> None:
    for rows in (5_000, 10_000):
        mb, ours, peer = ours_and_pandoc(table_page(rows, tmp), tmp / "table.html")
        print(f"table of {rows} rows and JSON-LD, {mb:.1f} MB: nilvo {1e6 * ours / rows:.1f} us per row "
              f"({mb / ours:.1f} MB/s), pandoc -t plain {mb / peer:.2f} MB/s, ratio {peer / ours:.1f}x")


def main() -> None:
    megabytes = float(sys.argv[1]) if len(sys.argv) > 1 else 20.0
    size = int(megabytes * 1_000_000)
    with tempfile.TemporaryDirectory() as tmp:
        source = pathlib.Path(tmp) / "chapter.md"
        source.write_text(chapter_markdown(200))
        chapter = subprocess.run(["pandoc", "-f", "markdown", "-t", "html5", str(source)],
                                 check=True, capture_output=True, text=True).stdout
        report("text-html", "html", size, lambda n: page_of(n, chapter), tmp)
        report_table_page(pathlib.Path(tmp))


if __name__ == "__main__":
    main()
