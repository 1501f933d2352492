"""Time and peak memory per MiB of the imports through tasvu:, the DSL
dictionaries beside the Markdown and TEI imports.

Generates, in a scratch folder:
  - a DSL dictionary of 400,000 cards of four [m1]/[m2] lines (about 97 MB,
    an ordinary size for a published dictionary);
  - a DSL dictionary of 1,000,000 one-line cards (about 38 MB), and one of
    1,000,000 cards of a word and its gloss (about 27 MB);
  - Markdown prose of about 30 MB;
  - a TEI novel of about 100 MB (chapters of paragraphs);
  - 11 MiB of one-letter Markdown paragraphs ("a" and a blank line), the
    input the memory budget must refuse early or read;
then reads each with `nilvo.open("tasvu:FILE")` (the dictionaries with
`text:` as well) in a child process and
prints the wall time, the peak resident memory (VmHWM), both per MiB of
input, and the entries or paragraphs read (or the refusal).

    python3 bench/import_per_mib.py [scale]

`scale` (default 1) multiplies every size: 0.1 gives a quick run. Runs the
nilvo installed in the interpreter (the wheel); nothing here asserts a speed.
Run it on a quiet machine.
"""

from __future__ import annotations

import os
import subprocess
import sys
import tempfile

# The reading in a child: its seconds, its peak over the bare interpreter, its answer.
CHILD = """
import sys, time
def hwm():
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) * 1024
import nilvo
base = hwm()
start = time.perf_counter()
try:
    got = nilvo.open(sys.argv[1]).values(sys.argv[2])[0]
except Exception as error:
    got = "refused: " + str(error)
print(time.perf_counter() - start)
print(hwm() - base)
print(got)
"""


def dsl_four_lines(cards: int) -> str:
    parts = ['#NAME "Bench"\n#INDEX_LANGUAGE "English"\n#CONTENTS_LANGUAGE "Russian"\n\n']
    for k in range(cards):
        parts.append(
            f"headword{k}\n\t[m1][p]n[/p] [trn]перевод слова {k}[/trn][/m1]\n"
            f"\t[m1]1) [trn]first sense {k}, given here[/trn][/m1]\n"
            f"\t[m2][ex]the headword{k} in a sentence[/ex][/m2]\n"
            f"\t[m2][ex]more for {k}, see <<headword{k + 1}>>[/ex][/m2]\n"
        )
    return "".join(parts)


def dsl_glossed(cards: int) -> str:
    return '#NAME "Bench"\n\n' + "".join(f"word{k}\n\tmeaning {k}\n" for k in range(cards))


def dsl_one_line(cards: int) -> str:
    return '#NAME "Bench"\n\n' + "".join(f"word{k}\n\t[trn]meaning {k}[/trn]\n" for k in range(cards))


SENTENCE = "The harbour lay quiet under the grey morning, and the gulls wheeled over the boats. "


def markdown(paragraphs: int) -> str:
    parts = []
    for k in range(paragraphs):
        if k % 40 == 0:
            parts.append(f"# Chapter {k // 40 + 1}\n\n")
        parts.append(f"Paragraph {k}: " + SENTENCE * 6 + "*Quietly* it went on.\n\n")
    return "".join(parts)


def tei(paragraphs: int) -> str:
    parts = [
        '<?xml version="1.0" encoding="UTF-8"?>\n<TEI xmlns="http://www.tei-c.org/ns/1.0"><teiHeader><fileDesc>'
        "<titleStmt><title>Harbour</title><author>Anon</author></titleStmt><publicationStmt><p>bench</p>"
        "</publicationStmt><sourceDesc><p>generated</p></sourceDesc></fileDesc></teiHeader><text><body>\n"
    ]
    for k in range(paragraphs):
        if k % 40 == 0:
            if k:
                parts.append("</div>\n")
            parts.append(f'<div type="chapter" n="{k // 40 + 1}"><head>Chapter {k // 40 + 1}</head>\n')
        parts.append(f"<p>Paragraph {k}: " + SENTENCE * 6 + "<hi rend=\"italic\">Quietly</hi> it went on.</p>\n")
    parts.append("</div></body></text></TEI>\n")
    return "".join(parts)


def main() -> None:
    scale = float(sys.argv[1]) if len(sys.argv) > 1 else 1.0
    n = lambda count: max(1, int(count * scale))  # noqa: E731
    inputs = [
        ("DSL, four-line cards", "big.dsl", lambda: dsl_four_lines(n(400_000)), "//entry @| count"),
        ("DSL, one-line cards", "one.dsl", lambda: dsl_one_line(n(1_000_000)), "//entry @| count"),
        ("DSL, glossed words", "gloss.dsl", lambda: dsl_glossed(n(1_000_000)), "//entry @| count"),
        ("Markdown prose", "prose.md", lambda: markdown(n(55_000)), "//paragraph @| count"),
        ("TEI novel", "novel.tei", lambda: tei(n(180_000)), "//paragraph @| count"),
        ("Markdown, one-letter paragraphs", "many.md", lambda: "a\n\n" * n(11 * 2**20 // 3), "//paragraph @| count"),
    ]
    with tempfile.TemporaryDirectory() as tmp:
        print(f"{'input':34} {'MiB':>7} {'s':>7} {'s/MiB':>7} {'peak MiB':>9} {'MiB/MiB':>8}  result", flush=True)
        for label, name, make, query in inputs:
            path = os.path.join(tmp, name)
            with open(path, "w", encoding="utf-8") as out:
                out.write(make())
            mib = os.path.getsize(path) / 2**20
            for route in ("tasvu:", "text:") if name.endswith(".dsl") else ("tasvu:",):
                done = subprocess.run([sys.executable, "-c", CHILD, route + path, query], check=True,
                                      capture_output=True, text=True)
                took, peak, got = done.stdout.strip().split("\n", 2)
                took_s, peak_mib = float(took), int(peak) / 2**20
                print(f"{label + ' ' + route:34} {mib:7.1f} {took_s:7.2f} {took_s / mib:7.3f} {peak_mib:9.0f} "
                      f"{peak_mib / mib:8.1f}  {got[:110]}", flush=True)
            os.remove(path)


if __name__ == "__main__":
    main()
