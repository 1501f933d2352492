"""The LaTeX reader against `pandoc -f latex -t plain` on one generated 10 MB source.

Writes a LaTeX source (sections with labels, paragraphs with emphasis,
citations, cross-references, footnotes and inline mathematics, lists,
quotations, verbatim blocks, a bibliography) to a temporary file, builds the
optimised bench tree's nilvo-latex-bench and runs it over the file (the
reader's events, then the built model, then prefixes of the source whose time
per byte stays flat when the reading is linear), then times pandoc reading the
same file into plain text and prints the ratio. The goal is a reading within
2x of pandoc's time.

    python3 bench/latex_reader.py [size in MB]

Nothing here asserts a speed; run it on a quiet machine.
"""

from __future__ import annotations

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent

SECTION = r"""\section{Section {n}}\label{sec:{n}}
The reading of \emph{section {n}} starts here, with a formula $x_{n} + \alpha$ and a
citation~\cite[p.~{n}]{key{n}}; see also Section~\ref{sec:{n}} and
\href{https://example.org/{n}}{the page}.\footnote{A note on {n}, with \textbf{bold} words.}

\subsection{Details of {n}}
\begin{itemize}
\item First point of {n}, which holds \textit{italic} text.
\item Second point, with a \verb|raw\text| piece and an index term\index{term{n}}.
\end{itemize}
\begin{quote}
A quotation in section {n} that runs over
two lines of the source.
\end{quote}
\begin{verbatim}
  code line {n}
\end{verbatim}
% a comment line that the reader drops
Closing words of section {n}, -- with a dash --- and ``quotes''.

"""


def source(size: int) -> str:
    parts = ["\\documentclass{article}\n\\usepackage{hyperref}\n\\title{Generated}\n\\begin{document}\n\\maketitle\n"]
    total = len(parts[0])
    n = 0
    while total < size:
        chunk = SECTION.replace("{n}", str(n))
        parts.append(chunk)
        total += len(chunk)
        n += 1
    parts.append("\\begin{thebibliography}{9}\n")
    for k in range(0, n, max(1, n // 1000)):
        parts.append(f"\\bibitem{{key{k}}} Author {k}. A Title of {k}.\n")
    parts.append("\\end{thebibliography}\n\\end{document}\n")
    return "".join(parts)


def main() -> None:
    size = int(float(sys.argv[1]) * 1e6) if len(sys.argv) > 1 else 10_000_000
    jobs = os.environ.get("NILVO_JOBS", str(os.cpu_count() or 2))
    build = ROOT / "build" / "bench"
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DNILVO_BUILD_BENCH=ON", "-DNILVO_BUILD_PYTHON=OFF", "-DNILVO_BUILD_TESTS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", "nilvo-latex-bench"], check=True,
                   stdout=subprocess.DEVNULL)
    with tempfile.TemporaryDirectory(prefix="nilvo-latex-bench-") as where:
        path = pathlib.Path(where, "paper.tex")
        path.write_text(source(size), encoding="utf-8")
        done = subprocess.run([str(build / "bench" / "nilvo-latex-bench"), str(path)], check=True,
                              capture_output=True, text=True)
        print(done.stdout, end="")
        ours = float(re.search(r"latex_text \(draft \+ model\)\s+\S+ MB\s+(\S+) s", done.stdout).group(1))
        pandoc = shutil.which("pandoc")
        if pandoc is None:
            print("\npandoc is not installed: no ratio")
            return
        start = time.perf_counter()
        subprocess.run([pandoc, "-f", "latex", "-t", "plain", str(path), "-o", os.devnull], check=True)
        theirs = time.perf_counter() - start
        print(f"\npandoc -f latex -t plain: {theirs:.2f} s (one run, process start included)")
        print(f"ratio, nilvo's reading (draft + model) against pandoc's: {ours / theirs:.4f}")


if __name__ == "__main__":
    main()
