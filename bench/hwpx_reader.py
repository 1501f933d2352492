"""The HWPX reader against the Word reader on documents of the same shape.

No peer reads HWPX on this machine, so the measure is the DOCX reader: writes,
once, HWPX packages of 20,000 and 200,000 paragraphs with python-hwpx (in the
running Python; every fiftieth paragraph a heading by its outline style, the
rest plain, with one block of paragraphs written through its API and then
repeated in the section part), and DOCX files of the same paragraphs (the Word
bench's writer, python3-docx under the system Python), under build/bench-data.
Then prints, for each size, the median of three whole-process runs opening
each file into the text model (`nilvo.open("text:FILE")`), their ratio (at
most 1.5 is the goal), and the growth from the small size to the large one
inside the process (x10 input, at most x11 time is the goal).

    .venv/bin/python bench/hwpx_reader.py

Needs the nilvo wheel and python-hwpx installed in the running Python.
Nothing here asserts a speed; run it on a quiet machine.
"""

from __future__ import annotations

import pathlib
import subprocess
import sys
import zipfile

from docx_reader import DATA, READER, WRITER as DOCX_WRITER, median_run, write_with

WRITER = r"""
import sys
import warnings

warnings.simplefilter("ignore")
from hwpx import HwpxDocument

document = HwpxDocument.new()
words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod".split()
for i in range(1000):
    if i % 50 == 0:
        document.add_heading(f"Section {i // 50}", level=1)
        continue
    text = " ".join(words[(i * 7 + k * 3) % len(words)] for k in range(6))
    document.add_paragraph(f"{text} run {i} and the rest of the sentence.", para_pr_id_ref=0, style_id_ref=0,
                           inherit_style=False)
document.save_to_path(sys.argv[1])
"""

SECTION = "Contents/section0.xml"


def write_hwpx(path: pathlib.Path, paragraphs: int) -> None:
    """One block through python-hwpx, then its body paragraphs repeated."""
    if path.exists():
        return
    DATA.mkdir(parents=True, exist_ok=True)
    block = path.with_suffix(".block.hwpx")
    subprocess.run([sys.executable, "-c", WRITER, str(block)], check=True)
    with zipfile.ZipFile(block) as source, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as target:
        for info in source.infolist():
            data = source.read(info)
            if info.filename == SECTION:
                text = data.decode("utf-8")
                # The first paragraph holds the section properties; the rest is the block.
                first_end = text.index("</hp:p>") + len("</hp:p>")
                end = text.rindex("</hs:sec>")
                body = text[first_end:end]
                data = (text[:first_end] + body * (paragraphs // 1000) + text[end:]).encode("utf-8")
            target.writestr(info, data, zipfile.ZIP_STORED if info.filename == "mimetype" else zipfile.ZIP_DEFLATED)
    block.unlink()


def compare_readers(rows: list[tuple[int, pathlib.Path, str, pathlib.Path, str]], member: str | None = None) -> None:
    """Each (paragraphs, file, label, peer file, peer label): both opened, the
    ratio printed, then the growth of the first file's open from the first size
    to the last."""
    inside = {}
    for paragraphs, ours_path, ours_label, peer_path, peer_label in rows:
        ours, printed = median_run([sys.executable, "-c", READER, str(ours_path)])
        peer, _ = median_run([sys.executable, "-c", READER, str(peer_path)])
        inside[paragraphs] = float(printed)
        size = f"{ours_path.stat().st_size / 1e6:.1f} MB"
        if member:
            with zipfile.ZipFile(ours_path) as package:
                size += f" ({package.getinfo(member).file_size / 1e6:.1f} MB of section XML)"
        print(f"{ours_path.name}: {size}, {paragraphs} paragraphs: {ours_label} {ours:.2f} s, "
              f"{peer_label} of the same paragraphs {peer:.2f} s, ratio {ours / peer:.2f}")
    small, large = rows[0][0], rows[-1][0]
    print(f"x{large // small} paragraphs: x{inside[large] / inside[small]:.1f} time of the open inside the process")


def main() -> None:
    rows = []
    for paragraphs in (20_000, 200_000):
        hwpx = DATA / f"hwpx-{paragraphs // 1000}k.hwpx"
        docx = DATA / f"docx-{paragraphs // 1000}k.docx"
        write_hwpx(hwpx, paragraphs)
        write_with(DOCX_WRITER, "python3-docx under /usr/bin/python3 writes the file", docx, paragraphs)
        rows.append((paragraphs, hwpx, "hwpx", docx, "docx"))
    compare_readers(rows, SECTION)


if __name__ == "__main__":
    main()
