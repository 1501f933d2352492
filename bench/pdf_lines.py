"""PDF page text against `pdftotext -raw` on one reportlab file of 2,000 pages.

Writes the file with nilvo-text-pdf/tests/data/make.py (reportlab under
/usr/bin/python3; 40 lines of Helvetica per page; with `glyphs` the same lines
drawn one glyph a text-showing operator, with `hebrew` Hebrew lines drawn
glyph by glyph in an embedded font), builds the optimised bench
tree's nilvo-pdf-lines-bench and runs it (load and extraction of every page,
then the first 1/8 to all pages, whose time per page stays flat when the
extraction is linear), then times pdftotext (Debian poppler-utils) over the
same file and prints the ratio. The goal is within 2x of pdftotext.

    python3 bench/pdf_lines.py [pages] [report|glyphs|hebrew]

Nothing here asserts a speed; run it on a quiet machine.
"""

from __future__ import annotations

import os
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent


def main() -> None:
    pages = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
    kind = sys.argv[2] if len(sys.argv) > 2 else "report"
    option = {"report": "--pages", "glyphs": "--glyph-pages", "hebrew": "--hebrew-pages"}[kind]
    jobs = os.environ.get("NILVO_JOBS", str(os.cpu_count() or 2))
    build = ROOT / "build" / "bench"
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DNILVO_BUILD_BENCH=ON", "-DNILVO_BUILD_PYTHON=OFF", "-DNILVO_BUILD_TESTS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", "nilvo-pdf-lines-bench"], check=True,
                   stdout=subprocess.DEVNULL)
    with tempfile.TemporaryDirectory() as tmp:
        path = pathlib.Path(tmp) / "report.pdf"
        subprocess.run([sys.executable, str(ROOT / "nilvo-text-pdf" / "tests" / "data" / "make.py"), option,
                        str(pages), str(path)], check=True)
        print(f"{kind}: {path.stat().st_size / 1e6:.1f} MB, {pages} pages")
        done = subprocess.run([str(build / "bench" / "nilvo-pdf-lines-bench"), str(path)], check=True,
                              capture_output=True, text=True)
        print(done.stdout)
        ours = float(re.search(r"pages\s+([0-9.]+) s", done.stdout).group(1))
        opened = float(re.search(r"pdf_text \+ line walk\s+\d+ pages\s+([0-9.]+) s", done.stdout).group(1))
        spans = []
        for _ in range(3):
            start = time.perf_counter()
            subprocess.run(["pdftotext", "-raw", str(path), os.devnull], check=True)
            spans.append(time.perf_counter() - start)
        theirs = statistics.median(spans)
        print(f"pdftotext -raw {theirs:10.4f} s")
        print(f"ratio (ours / pdftotext) {ours / theirs:.2f}")
        print(f"ratio (pdf_text open and walk / pdftotext) {opened / theirs:.2f}")


if __name__ == "__main__":
    main()
