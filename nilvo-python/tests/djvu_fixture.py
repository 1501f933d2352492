"""DjVu documents as djvulibre-bin's programs write them: each page drawn
blank by cjb2, its hidden text and annotations set by djvused (s-expressions,
stored BZZ-compressed as the tool always does), and the pages bundled by djvm."""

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

# Bookmarks over SCAN_PAGES, the second nested in the first.
SCAN_OUTLINE = '(bookmarks ("Scanned" "#1" ("The end" "#p2.djvu")))'


def write_djvu(path, pages, outline=None):
    """Pages drawn by cjb2 with their hidden text and annotations set by
    djvused, bundled by djvm; `outline`, djvused's bookmarks s-expression, is
    set on the bundle."""
    if shutil.which("djvused") is None:
        return
    with tempfile.TemporaryDirectory() as scratch:
        work = pathlib.Path(scratch)

        def run(*command):
            subprocess.run(command, cwd=work, check=True, capture_output=True)

        (work / "blank.pbm").write_bytes(b"P4\n200 300\n" + bytes(25 * 300))
        names = []
        for n, (text, annotations) in enumerate(pages, 1):
            names.append(f"p{n}.djvu")
            run("cjb2", "-dpi", "300", "blank.pbm", names[-1])
            edits = "select 1;"
            if text:
                (work / "text.sexp").write_text(text)
                edits += " set-txt text.sexp;"
            if annotations:
                (work / "ant.sexp").write_text(annotations)
                edits += " set-ant ant.sexp;"
            if text or annotations:
                run("djvused", names[-1], "-e", edits, "-s")
        run("djvm", "-c", "scan.djvu", *names)
        if outline:
            (work / "outline.sexp").write_text(outline)
            run("djvused", "scan.djvu", "-e", "set-outline outline.sexp", "-s")
        shutil.copyfile(work / "scan.djvu", path)
