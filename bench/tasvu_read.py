"""Markdown and TEI documents read through tasvu: against pandoc.

Generates Markdown and TEI documents of about 1, 10 and 50 MB (sections of
paragraphs with emphasis, links and footnotes; TEI divisions with heads,
paragraphs and notes) and prints, for each, the best of three runs of
`nilvo.open("tasvu:FILE")` with a count of the sections (the read, the
import, the canonical form, the conversion and the model), the time per MB
(flat when the reading is linear), and the peak resident memory of one such
read in a child process beside the file's size, and what that child still
holds once the read is done with the document open (kept). For Markdown it also prints
`pandoc -t json` on the same file (the peer that reads Markdown into a tree),
best of three (one run past 10 MB), and the ratio.

    python3 bench/tasvu_read.py [--no-peer] [megabytes ...]

pandoc takes tens of minutes past 10 MB; --no-peer leaves it out.

Runs the nilvo installed in the interpreter (the wheel); nothing here asserts
a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import tempfile
import time

import nilvo

# The high-water mark of the child's own memory (VmHWM starts afresh at exec,
# unlike ru_maxrss, which keeps the parent's).
HWM = """
def hwm():
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) * 1024
"""

# What the child holds once the read is done, the document still open: the
# resident set then, less the one before the open.
RSS = """
def rss():
    for line in open("/proc/self/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) * 1024
"""

CHILD = HWM + RSS + """
import sys
import nilvo
before = rss()
document = nilvo.open("tasvu:" + sys.argv[1])
document.values("//section @| count")
print(hwm(), rss() - before)
"""

BASELINE = HWM + """
import nilvo
print(hwm())
"""


def markdown(megabytes: int) -> str:
    parts = []
    size = 0
    k = 0
    while size < megabytes << 20:
        piece = (
            f"# Section {k}\n\nThe *tide* went out at {k} and the **gulls** came down[^n{k}]. "
            f"See [the harbour](http://example.org/{k}) for the tables of that day.\n\n"
            f"## Part {k}\n\nNothing moved for an hour, then the water turned and came back over the stones.\n\n"
            f"[^n{k}]: A note on the tide of {k}.\n\n"
        )
        parts.append(piece)
        size += len(piece)
        k += 1
    return "".join(parts)


def tei(megabytes: int) -> str:
    parts = ['<?xml version="1.0"?>\n<TEI xmlns="http://www.tei-c.org/ns/1.0"><teiHeader><fileDesc><titleStmt>'
             "<title>Tides</title></titleStmt></fileDesc></teiHeader><text><body>\n"]
    size = len(parts[0])
    k = 0
    while size < megabytes << 20:
        piece = (
            f'<div type="chapter"><head>Chapter {k}</head><p>The <hi rend="italic">tide</hi> went out at {k} '
            f'and the gulls came down<note place="foot">A note on {k}.</note>.</p>'
            f"<p>Nothing moved for an hour, then the water turned and came back over the stones.</p></div>\n"
        )
        parts.append(piece)
        size += len(piece)
        k += 1
    parts.append("</body></text></TEI>\n")
    return "".join(parts)


def best_of_three(run, runs: int = 3) -> float:
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        run()
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    return best


def child_bytes(code: str, *args: str) -> list[int]:
    out = subprocess.run([sys.executable, "-c", code, *args], check=True, capture_output=True, text=True).stdout
    return [int(word) for word in out.split()]


def main() -> None:
    args = sys.argv[1:]
    no_peer = "--no-peer" in args
    sizes = [int(a) for a in args if a != "--no-peer"] or [1, 10, 50]
    pandoc = None if no_peer else shutil.which("pandoc")
    [baseline] = child_bytes(BASELINE)
    print(f"module alone: peak {baseline / 2**20:.0f} MiB")
    with tempfile.TemporaryDirectory() as tmp:
        for name, make, extension in (("Markdown", markdown, "md"), ("TEI", tei, "xml")):
            for megabytes in sizes:
                path = os.path.join(tmp, f"doc{megabytes}.{extension}")
                with open(path, "w", encoding="utf-8") as out:
                    out.write(make(megabytes))
                size = os.path.getsize(path)

                def read() -> None:
                    nilvo.open("tasvu:" + path).values("//section @| count")

                took = best_of_three(read)
                peak, kept = child_bytes(CHILD, path)
                peak -= baseline
                line = (
                    f"{name} {size / 2**20:5.1f} MiB: tasvu {took:7.3f} s ({took / (size / 2**20) * 1000:6.1f} ms/MiB), "
                    f"peak over the module {peak / 2**20:7.1f} MiB ({peak / size:4.1f}x the file), "
                    f"kept {kept / 2**20:7.1f} MiB ({kept / size:4.1f}x)"
                )
                if name == "Markdown" and pandoc:
                    # One run of the peer past 10 MB: it takes minutes there.
                    peer = best_of_three(
                        lambda: subprocess.run([pandoc, "-f", "markdown", "-t", "json", path], check=True,
                                               stdout=subprocess.DEVNULL),
                        3 if megabytes <= 10 else 1,
                    )
                    line += f"; pandoc -t json {peer:7.3f} s, ratio {took / peer:4.2f}"
                print(line, flush=True)


if __name__ == "__main__":
    main()
