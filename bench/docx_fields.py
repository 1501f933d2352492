"""The Word import's fields and sources against `pandoc -f docx -t json`.

Writes Word packages (Python's zipfile, the parts written out here) whose
body holds N citation fields, half Zotero complex fields carrying CSL JSON
(the instruction split across three runs, as Word writes it) and half
EndNote fields carrying their record XML, and whose customXml/item1.xml
holds 500 Word sources; N is 500, 1000, 2000 and 4000. The optimised bench
tree's nilvo-gemsu-docx-bench imports each file (best of three) and pandoc
reads the same file once; the time per field stays flat when the import is
linear. The goal is an import no slower than pandoc's reading.

    python3 bench/docx_fields.py [build directory]

Nothing here asserts a speed; run it on a quiet machine.
"""

from __future__ import annotations

import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
BIB = "http://schemas.openxmlformats.org/officeDocument/2006/bibliography"


def esc(text: str) -> str:
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def run(inner: str) -> str:
    return f"<w:r>{inner}</w:r>"


def complex_field(pieces: list[str], shown: str) -> str:
    out = run('<w:fldChar w:fldCharType="begin"/>')
    for piece in pieces:
        out += run(f'<w:instrText xml:space="preserve">{esc(piece)}</w:instrText>')
    out += run('<w:fldChar w:fldCharType="separate"/>') + run(f"<w:t>{esc(shown)}</w:t>")
    return out + run('<w:fldChar w:fldCharType="end"/>')


def zotero(n: int) -> str:
    item = {"id": n, "itemData": {"id": n, "type": "article-journal", "title": f"Title {n}",
                                  "container-title": "Journal", "citation-key": f"key{n % 700}",
                                  "author": [{"family": f"Author{n}", "given": "A."}, {"literal": "Lab"}],
                                  "issued": {"date-parts": [[2000 + n % 20, 1, 1]]}, "page": "1-10"}}
    text = " ADDIN ZOTERO_ITEM CSL_CITATION " + json.dumps({"citationID": str(n), "citationItems": [item]}) + " "
    third = len(text) // 3
    return complex_field([text[:third], text[third:2 * third], text[2 * third:]], f"(Author{n} 2000)")


def endnote(n: int) -> str:
    record = (f"<EndNote><Cite><Author>Smith{n}</Author><Year>2001</Year><RecNum>{n}</RecNum><record>"
              f"<rec-number>{n}</rec-number><ref-type name=\"Journal Article\">17</ref-type><contributors><authors>"
              f"<author><style face=\"normal\">Smith{n % 900}, J.</style></author></authors></contributors>"
              f"<titles><title>Paper {n}</title><secondary-title>Review</secondary-title></titles>"
              f"<dates><year>2001</year></dates><pages>{n}</pages></record></Cite></EndNote>")
    return complex_field([" ADDIN EN.CITE ", record, " "], f"(Smith{n} 2001)")


def document(fields: int) -> str:
    body = []
    lead = run('<w:t xml:space="preserve">As shown </w:t>')
    stop = run("<w:t>.</w:t>")
    for n in range(fields):
        field = zotero(n) if n % 2 == 0 else endnote(n)
        body.append(f"<w:p>{lead}{field}{stop}</w:p>")
    body.append("<w:p>" + complex_field([" BIBLIOGRAPHY "], "Rendered bibliography.") + "</w:p>")
    return f'<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="{W}"><w:body>{"".join(body)}</w:body></w:document>'


def sources(count: int) -> str:
    items = []
    for n in range(count):
        items.append(f"<b:Source><b:Tag>Src{n}</b:Tag><b:SourceType>Book</b:SourceType><b:Author><b:Author>"
                     f"<b:NameList><b:Person><b:Last>Writer{n}</b:Last><b:First>Ann</b:First></b:Person>"
                     f"</b:NameList></b:Author></b:Author><b:Title>Book {n}</b:Title><b:Year>1999</b:Year>"
                     f"<b:City>Oslo</b:City><b:Publisher>Press</b:Publisher></b:Source>")
    return f'<?xml version="1.0" encoding="UTF-8"?><b:Sources xmlns:b="{BIB}">{"".join(items)}</b:Sources>'


CONTENT_TYPES = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/'
                 'content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
                 'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName='
                 '"/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.'
                 'document.main+xml"/></Types>')
RELS = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
        'relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
        'relationships/officeDocument" Target="word/document.xml"/></Relationships>')


def write(path: pathlib.Path, fields: int, body: str | None = None) -> None:
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", RELS)
        z.writestr("word/document.xml", body if body is not None else document(fields))
        z.writestr("customXml/item1.xml", sources(500))


def unmatched(openings: int) -> str:
    """One EndNote field of `openings` record openings that never close."""
    record = "".join(f"<record><author>A{n}" for n in range(openings))
    return (f'<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="{W}"><w:body><w:p>'
            f'{complex_field([" ADDIN EN.CITE ", record], "(A)")}</w:p></w:body></w:document>')


def main() -> None:
    build = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build" / "bench"
    jobs = os.environ.get("NILVO_JOBS", str(os.cpu_count() or 2))
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DNILVO_BUILD_BENCH=ON", "-DNILVO_BUILD_PYTHON=OFF", "-DNILVO_BUILD_TESTS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target", "nilvo-gemsu-docx-bench"], check=True,
                   stdout=subprocess.DEVNULL)
    pandoc = shutil.which("pandoc")
    with tempfile.TemporaryDirectory(prefix="nilvo-docx-fields-") as where:
        for fields in (500, 1000, 2000, 4000):
            path = pathlib.Path(where, f"fields{fields}.docx")
            write(path, fields)
            done = subprocess.run([str(build / "bench" / "nilvo-gemsu-docx-bench"), str(path)], check=True,
                                  capture_output=True, text=True)
            ours = float(re.search(r"import: (\S+) s", done.stdout).group(1))
            line = f"{fields:5d} fields: gemsu {ours * 1e3:8.1f} ms ({ours * 1e6 / fields:6.1f} us/field; {done.stdout.strip()})"
            if pandoc is not None:
                start = time.perf_counter()
                subprocess.run([pandoc, "-f", "docx", "-t", "json", str(path), "-o", os.devnull], check=True)
                theirs = time.perf_counter() - start
                line += f", pandoc {theirs * 1e3:8.1f} ms: {theirs / ours:.1f}x faster"
            print(line)
        # Unmatched record openings: each item is looked at a bounded number of times.
        for openings in (10000, 20000, 40000):
            path = pathlib.Path(where, f"unmatched{openings}.docx")
            write(path, 0, unmatched(openings))
            done = subprocess.run([str(build / "bench" / "nilvo-gemsu-docx-bench"), str(path)], check=True,
                                  capture_output=True, text=True)
            ours = float(re.search(r"import: (\S+) s", done.stdout).group(1))
            print(f"{openings:5d} unmatched <record>: gemsu {ours * 1e3:8.1f} ms ({ours * 1e6 / openings:5.2f} us/opening)")


if __name__ == "__main__":
    main()
