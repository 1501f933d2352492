"""DjVu documents written by djvulibre-bin's programs: each page drawn blank by
cjb2, its hidden text and annotations set by djvused (s-expressions), then
reassembled by djvumake with those chunks uncompressed (djvused's own chunks
inflated by `bzz -d`), and the pages bundled by djvm."""

import pathlib
import shutil
import subprocess
import tempfile

SCAN_PAGES = [
    (
        "(page 0 0 200 300 (column 0 0 200 300 (region 0 0 200 300 (para 0 0 200 300"
        ' (line 20 250 180 280 "First line") (line 20 200 180 230 (word 20 200 90 230 "Second")'
        ' (word 100 200 180 230 "line"))))))',
        '(metadata (title "Scan") (author "Ann"))',
    ),
    ('(page 0 0 200 300 (line 20 250 180 280 "Last page"))', ""),
]


def write_djvu(path, pages):
    """Pages drawn by cjb2 with their hidden text and metadata set by djvused,
    reassembled by djvumake with those chunks uncompressed, bundled by djvm."""
    if shutil.which("djvused") is None:
        return
    with tempfile.TemporaryDirectory() as scratch:
        work = pathlib.Path(scratch)

        def run(*command):
            subprocess.run(command, cwd=work, check=True, capture_output=True)

        (work / "blank.pbm").write_bytes(b"P4\n200 300\n" + bytes(25 * 300))
        names = []
        for n, (text, annotations) in enumerate(pages, 1):
            run("cjb2", "-dpi", "300", "blank.pbm", "made.djvu")
            edits = "select 1;"
            extract = ["Sjbz=mask.jb2"]
            chunks = ["Sjbz=mask.jb2"]
            if text:
                (work / "text.sexp").write_text(text)
                edits += " set-txt text.sexp;"
                extract.append("TXTz=text.bzz")
                chunks.append("TXTa=text.raw")
            if annotations:
                (work / "ant.sexp").write_text(annotations)
                edits += " set-ant ant.sexp;"
                extract.append("ANTz=ant.bzz")
                chunks.append("ANTa=ant.raw")
            if text or annotations:
                run("djvused", "made.djvu", "-e", edits, "-s")
            run("djvuextract", "made.djvu", *extract)
            if text:
                run("bzz", "-d", "text.bzz", "text.raw")
            if annotations:
                run("bzz", "-d", "ant.bzz", "ant.raw")
            names.append(f"p{n}.djvu")
            run("djvumake", names[-1], "INFO=200,300,300", *chunks)
        run("djvm", "-c", "scan.djvu", *names)
        shutil.copyfile(work / "scan.djvu", path)
