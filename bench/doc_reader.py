"""The Word 97 reader against antiword and catdoc, whole process, on Word 97
files LibreOffice writes.

The body of the committed fixture's content (paragraphs, a hyperlink field, a
footnote, Cyrillic text, a table row) is repeated in a flat OpenDocument text
and converted once per size by LibreOffice; the files are kept under
build/bench-data/ and reused. For each size the median of three runs of each
program is printed in seconds with MB/s, and the ratios; the nilvo run opens
the file under "text:" and counts its paragraphs, so the whole model is
built. Linear growth shows as a flat MB/s across the sizes.

    python3 bench/doc_reader.py [largest size in MB]

Needs soffice (Debian libreoffice-writer-nogui) for the first run, antiword,
catdoc and the nilvo module installed in the running Python. Nothing here
asserts a speed; run it on a quiet machine.
"""

from __future__ import annotations

import pathlib
import shutil
import subprocess
import sys
import tempfile

from timing import median_seconds

DATA = pathlib.Path(__file__).resolve().parent.parent / "build" / "bench-data"

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
  xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
  xmlns:xlink="http://www.w3.org/1999/xlink"
  office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:body><office:text>
"""

TAIL = " </office:text></office:body>\n</office:document>\n"


def body(i: int) -> str:
    return (
        f"<text:p>Paragraph {i} of the letter, with a note<text:note text:id=\"n{i}\" text:note-class=\"footnote\">"
        f"<text:note-citation>{i}</text:note-citation><text:note-body><text:p>The note of paragraph {i}.</text:p>"
        "</text:note-body></text:note> and more words. " + "Lorem ipsum dolor sit amet, consectetur. " * 6
        + "</text:p>\n"
        f"<text:p>See <text:a xlink:type=\"simple\" xlink:href=\"https://example.com/{i}\">the site</text:a>. "
        "Привет, мир, и ещё немного текста.</text:p>\n"
        "<table:table><table:table-column table:number-columns-repeated=\"2\"/><table:table-row>"
        "<table:table-cell><text:p>north</text:p></table:table-cell>"
        "<table:table-cell><text:p>south</text:p></table:table-cell></table:table-row></table:table>\n"
    )


def word_file(mb: int) -> pathlib.Path:
    path = DATA / f"doc{mb}.doc"
    if path.exists():
        return path
    if shutil.which("soffice") is None:
        sys.exit("soffice is needed to write the files once (Debian libreoffice-writer-nogui)")
    DATA.mkdir(parents=True, exist_ok=True)
    # The text is about half of the XML's size and twice it in UTF-16 runs; one block is ~1.9 KB of .doc.
    blocks = mb * 1_000_000 // 1900 + 1
    with tempfile.TemporaryDirectory() as work:
        source = pathlib.Path(work) / path.with_suffix(".fodt").name
        source.write_text(HEAD + "".join(body(i) for i in range(blocks)) + TAIL, encoding="utf-8")
        subprocess.run(["soffice", "-env:UserInstallation=file://" + work + "/profile", "--headless",
                        "--convert-to", "doc:MS Word 97", "--outdir", str(DATA), str(source)],
                       check=True, capture_output=True)
    return path




def main() -> None:
    largest = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    for tool in ("antiword", "catdoc"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is needed (Debian {tool})")
    for mb in sorted({max(1, largest // 4), max(1, largest // 2), largest}):
        path = word_file(mb)
        size = path.stat().st_size / 1e6
        ours = median_seconds([sys.executable, "-c",
                               "import nilvo, sys; nilvo.open('text:' + sys.argv[1]).values('//paragraph @| count')",
                               str(path)])
        antiword = median_seconds(["antiword", str(path)])
        catdoc = median_seconds(["catdoc", "-d", "utf-8", str(path)])
        print(f"{size:6.1f} MB  nilvo {ours:6.2f} s ({size / ours:6.1f} MB/s)  antiword {antiword:6.2f} s  "
              f"catdoc {catdoc:6.2f} s  ratio to antiword {ours / antiword:5.2f}")


if __name__ == "__main__":
    main()
