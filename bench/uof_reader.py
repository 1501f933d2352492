"""The UOF reader on one generated single-file document of 100,000 paragraphs.

Writes, once, a UOF text of 100,000 paragraphs (about 20 MB: every fiftieth a
heading by its style's outline level, every tenth a list item, every
hundredth with a footnote, the rest three text runs with spaces between), and
a tenth of it, under build/bench-data. No tool writes UOF, so the text is
generated here. Then prints, for each file, the median of three in-process
opens into the text model (`nilvo.open("text:FILE")`) and the ratio of the two
times: x10 input, at most x11 time is the goal.

    .venv/bin/python bench/uof_reader.py

Needs the nilvo wheel installed in the running Python. Nothing here asserts
a speed; run it on a quiet machine.
"""

from __future__ import annotations

import pathlib
import statistics
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
DATA = ROOT / "build" / "bench-data"

HEAD = (
    '<?xml version="1.0" encoding="UTF-8"?>\n'
    '<uof:UOF xmlns:uof="http://schemas.uof.org/cn/2003/uof" xmlns:字="http://schemas.uof.org/cn/2003/uof-wordproc">'
    "<uof:元数据><uof:标题>Generated</uof:标题></uof:元数据>"
    '<字:式样集><字:段落式样 字:标识符="H1"><字:大纲级别>1</字:大纲级别></字:段落式样></字:式样集>'
    '<字:自动编号 字:标识符="B1"><字:级别><字:项目符号>•</字:项目符号></字:级别></字:自动编号>'
    "<字:文字处理><字:主体>\n"
)
TAIL = "</字:主体></字:文字处理></uof:UOF>\n"
WORDS = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod".split()

READER = """
import sys, time, nilvo
start = time.perf_counter()
d = nilvo.open("text:" + sys.argv[1])
print(time.perf_counter() - start)
assert d.values("//paragraph @| count")[0] > 0
"""


def run(text: str) -> str:
    return f"<字:文本串>{text}</字:文本串>"


def paragraph(i: int) -> str:
    if i % 50 == 0:
        return f'<字:段落><字:段落属性 字:式样引用="H1"/>{run(f"Section {i // 50}")}</字:段落>\n'
    words = " ".join(WORDS[(i * 7 + k * 3) % len(WORDS)] for k in range(6))
    props = '<字:段落属性><字:自动编号信息 字:编号引用="B1" 字:级别="0"/></字:段落属性>' if i % 10 == 5 else ""
    note = f"<字:脚注><字:段落>{run(f'note {i}')}</字:段落></字:脚注>" if i % 100 == 1 else ""
    return (
        f"<字:段落>{props}{run(words)}<字:空格符/>{run(f'run {i}')}<字:空格符/>"
        f"{run('and the rest of the sentence, written out to fill the line.')}{note}</字:段落>\n"
    )


def write(path: pathlib.Path, paragraphs: int) -> None:
    if path.exists():
        return
    path.parent.mkdir(parents=True, exist_ok=True)
    with path.open("w", encoding="utf-8") as out:
        out.write(HEAD)
        for i in range(paragraphs):
            out.write(paragraph(i))
        out.write(TAIL)


def timed(path: pathlib.Path) -> float:
    runs = [float(subprocess.run([sys.executable, "-c", READER, str(path)], check=True, capture_output=True,
                                 text=True).stdout) for _ in range(3)]
    return statistics.median(runs)


def main() -> None:
    small, large = DATA / "uof-10000.uof", DATA / "uof-100000.uof"
    write(small, 10_000)
    write(large, 100_000)
    times = {}
    for path in (small, large):
        times[path] = timed(path)
        print(f"{path.name}: {path.stat().st_size / 1e6:.1f} MB, open {times[path]:.3f} s")
    print(f"x10 input: x{times[large] / times[small]:.2f} time")


if __name__ == "__main__":
    main()
