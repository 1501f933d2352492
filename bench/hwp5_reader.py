"""The HWP 5 reader against the HWPX reader on the same paragraphs.

No peer reads HWP 5 on this machine, so the measure is the HWPX reader: writes,
once, compressed HWP 5 files of 20,000 and 200,000 paragraphs (built by hand
after the format with nilvo-python/tests/hwp5_fixture.py: every fiftieth a
heading by its paragraph shape, the rest plain text, ten sections), and the
HWPX packages of the HWPX bench (python-hwpx in the running Python), under
build/bench-data. Then prints, for each size, the median of three
whole-process runs opening each file into the text model, their ratio (at
most 1.5 is the goal), and the growth from the small size to the large one
inside the process (x10 input, at most x11 time is the goal).

    .venv/bin/python bench/hwp5_reader.py

Needs the nilvo wheel and python-hwpx installed in the running Python.
Nothing here asserts a speed; run it on a quiet machine.
"""

from __future__ import annotations

import pathlib
import sys
import zlib

from docx_reader import DATA, ROOT
from hwpx_reader import compare_readers, write_hwpx

sys.path.insert(0, str(ROOT / "nilvo-python" / "tests"))
from hwp5_fixture import compound_file, file_header, para_shape, paragraph  # noqa: E402

WORDS = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod".split()


def write_hwp5(path: pathlib.Path, paragraphs: int) -> None:
    if path.exists():
        return
    DATA.mkdir(parents=True, exist_ok=True)
    block = b""
    for i in range(1000):
        if i % 50 == 0:
            block += paragraph(0, f"Section {i // 50}", 1)
        else:
            text = " ".join(WORDS[(i * 7 + k * 3) % len(WORDS)] for k in range(6))
            block += paragraph(0, f"{text} run {i} and the rest of the sentence.")
    sections = 10
    per_section = block * (paragraphs // 1000 // sections)
    deflated = zlib.compress(per_section, 6)[2:-4]
    streams = [("FileHeader", file_header(1)), ("DocInfo", zlib.compress(para_shape(0) + para_shape(1), 6)[2:-4])]
    streams += [(f"BodyText/Section{n}", deflated) for n in range(sections)]
    path.write_bytes(compound_file(streams))


def main() -> None:
    rows = []
    for paragraphs in (20_000, 200_000):
        hwp = DATA / f"hwp5-{paragraphs // 1000}k.hwp"
        hwpx = DATA / f"hwpx-{paragraphs // 1000}k.hwpx"
        write_hwp5(hwp, paragraphs)
        write_hwpx(hwpx, paragraphs)
        rows.append((paragraphs, hwp, "hwp", hwpx, "hwpx"))
    compare_readers(rows)


if __name__ == "__main__":
    main()
