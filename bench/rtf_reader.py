"""The RTF reader against unrtf --text, whole process, on pandoc-written RTF.

pandoc writes one RTF document from a generated Markdown text (headings,
emphasis, code, links, footnotes, lists, a table, non-ASCII text as Unicode
escapes); its body is repeated to 5, 10 and 20 MB. For each size the median of
three runs of each program is printed in seconds with MB/s, and the ratio; the
nilvo run opens the file under "text:" and counts its paragraphs, so the whole
model is built. Linear growth shows as a flat MB/s across the sizes.

    python3 bench/rtf_reader.py [largest size in MB]

Needs pandoc, unrtf and the nilvo module installed in the running Python.
Nothing here asserts a speed; run it on a quiet machine.
"""

from __future__ import annotations

import pathlib
import shutil
import subprocess
import sys
import tempfile

from timing import median_seconds


def markdown(sections: int) -> str:
    parts = []
    for i in range(sections):
        parts.append(
            f"# Chapter {i}\n\n"
            f"Some *emphasis* and **strong** words, `code {i}`, a [link](https://example.org/{i}) "
            f"and a note.[^n{i}] Café, naïve, Привет мир, 日本語.\n\n"
            f"## Part {i}\n\n"
            "- first item of a list\n- second item\n    1. nested one\n    2. nested two\n\n"
            "> A quoted paragraph that goes on for a while to make the line longer than most.\n\n"
            "| Name | Value |\n|------|-------|\n| a | 1 |\n| b | 2 |\n\n"
            + "Lorem ipsum dolor sit amet, consectetur adipiscing elit. " * 8
            + f"\n\n[^n{i}]: The note of chapter {i}.\n\n"
        )
    return "".join(parts)


def pandoc_rtf() -> bytes:
    done = subprocess.run(["pandoc", "-s", "-f", "markdown", "-t", "rtf"], input=markdown(200).encode(),
                          capture_output=True, check=True)
    return done.stdout


def document(size: int, written: bytes) -> bytes:
    """The pandoc document with its body repeated to at least `size` bytes."""
    head_end = written.index(b"\\widowctrl")
    head, body = written[:head_end], written[head_end:written.rindex(b"}")]
    copies = max(1, size // len(body) + 1)
    return head + body * copies + b"}\n"




def main() -> None:
    largest = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    for tool in ("pandoc", "unrtf"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is needed (scripts/deps.sh installs it)")
    written = pandoc_rtf()
    with tempfile.TemporaryDirectory() as work:
        for mb in sorted({max(1, largest // 4), max(1, largest // 2), largest}):
            path = pathlib.Path(work) / f"doc{mb}.rtf"
            path.write_bytes(document(mb * 1_000_000, written))
            size = path.stat().st_size / 1e6
            ours = median_seconds([sys.executable, "-c",
                                   "import nilvo, sys; nilvo.open('text:' + sys.argv[1]).values('//paragraph @| count')",
                                   str(path)])
            theirs = median_seconds(["unrtf", "--text", str(path)])
            print(f"{size:6.1f} MB  nilvo {ours:6.2f} s ({size / ours:6.1f} MB/s)  "
                  f"unrtf {theirs:6.2f} s ({size / theirs:6.1f} MB/s)  ratio {ours / theirs:5.2f}")


if __name__ == "__main__":
    main()
