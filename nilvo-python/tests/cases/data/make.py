"""Writes the binary files the cases copy ("copy: data/NAME"): a database,
archives, workbooks and documents in legacy charsets, each small. The
database and the archives get fixed times, so a rerun gives the same bytes;
the workbook writers stamp the time of writing (the answers do not change).
The 7z archive needs the 7zz tool, the xls workbook Debian's python3-xlwt
under /usr/bin/python3, report.pdf reportlab there (nilvo-pdf's fixture
writer makes it and copies it here), the Word files Debian's python3-docx (cited.docx
through gemsu's fixture writer)
under /usr/bin/python3, the EPUB book python3-ebooklib there, the Word 97
documents LibreOffice Writer (Debian libreoffice-writer-nogui); the DjVu scan and its outlined copy djvulibre-bin's
programs, the OpenDocument essay Debian's python3-odf under /usr/bin/python3,
the HWPX report python-hwpx in the project's .venv (scripts/venv.sh),
shaped.pdf fpdf2 and uharfbuzz there;
each is left as it is without them. No tool writes OFD: invoice.ofd
is hand-written XML parts zipped by zipfile; none writes HWP 5 either:
report.hwp is built byte by byte (hwp5_fixture.py).
Run it from anywhere: python3 make.py"""

import gzip
import io
import os
import pathlib
import shutil
import sqlite3
import subprocess
import sys
import tarfile
import tempfile
import zipfile

HERE = pathlib.Path(__file__).parent
sys.path.insert(0, str(HERE.parent.parent))
from docx_files import PYTHON_DOCX_REPORT, PYTHON_DOCX_STYLED, move_main_part  # noqa: E402
from odt_files import ODFPY_ESSAY  # noqa: E402
from djvu_fixture import SCAN_OUTLINE, SCAN_PAGES, write_djvu  # noqa: E402
from ofd_fixture import page, write_invoice, write_ofd  # noqa: E402
from epub_files import EBOOKLIB_FIXED, write_ebooklib_epub  # noqa: E402
from hwpx_files import PYTHON_HWPX_DRAWINGS, write_python_hwpx  # noqa: E402
from hwp5_fixture import hwp5_report  # noqa: E402
from rar_fixture import rar5_bytes  # noqa: E402
from saved_page_fixture import PAGE  # noqa: E402
from workbook_files import write_ods, write_xlsb, write_xlsx  # noqa: E402

SHOP = """
PRAGMA page_size = 512;
CREATE TABLE customers(id INTEGER PRIMARY KEY, name, city);
INSERT INTO customers VALUES (1, 'ann', 'Oslo'), (2, 'bob', 'Rome'), (3, 'cid', 'Oslo');
CREATE TABLE orders(id INTEGER PRIMARY KEY, customer INTEGER REFERENCES customers(id), total, body);
INSERT INTO orders VALUES (10, 1, 5, '{"title": "x", "tags": ["a", "b"]}'), (11, 1, 7, 'plain'),
                          (12, 2, 9, '<o><t>y</t></o>');
CREATE TABLE notes(id INTEGER PRIMARY KEY, body);
INSERT INTO notes VALUES (1, '<?xml version="1.0"?><n><t>declared</t></n>'), (2, '<n><t>bare</t></n>');
"""

MEMBERS = [
    ("fleet.json", b'{"users": [{"name": "ann"}, {"name": "bob"}]}\n'),
    ("notes/a.txt", b"Anna met Vronsky.\n\nHe left.\n"),
    ("data.csv", b"name,age\nann,31\nbob,42\n"),
    ("notes/\u00fcber.txt", "Z\u00fcrich.\n".encode("utf-8")),
]


def write_shop(path):
    path.unlink(missing_ok=True)
    with sqlite3.connect(path) as connection:
        connection.executescript(SHOP)
    connection.close()


def write_zip(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in MEMBERS:
            archive.writestr(zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0)), data, zipfile.ZIP_DEFLATED)


def write_tar_gz(path):
    plain = io.BytesIO()
    with tarfile.open(fileobj=plain, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        for name, data in MEMBERS:
            info = tarfile.TarInfo(name)
            info.size, info.mtime = len(data), 0
            tar.addfile(info, io.BytesIO(data))
    path.write_bytes(gzip.compress(plain.getvalue(), mtime=0))


def write_rar(path):
    directories = sorted({name.rsplit("/", 1)[0] for name, _ in MEMBERS if "/" in name})
    path.write_bytes(rar5_bytes([(name, None) for name in directories] + MEMBERS))


def write_7z(path):
    if shutil.which("7zz") is None:
        return
    with tempfile.TemporaryDirectory() as folder:
        for name, data in MEMBERS:
            member = pathlib.Path(folder, name)
            member.parent.mkdir(parents=True, exist_ok=True)
            member.write_bytes(data)
        for member in pathlib.Path(folder).rglob("*"):
            os.utime(member, (0, 0))
        path.unlink(missing_ok=True)
        subprocess.run(["7zz", "a", "-bso0", "-bsp0", str(path.resolve()), *[name for name, _ in MEMBERS]],
                       cwd=folder, check=True)


XLWT_BOOK = """
import sys
import xlwt
book = xlwt.Workbook()
for name, rows in [("Data", [["name", "age"], ["ann", 31], ["bob", 42]]), ("Lookup", [["key", "code"], ["bob", 7]])]:
    sheet = book.add_sheet(name)
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            sheet.write(r, c, value)
book.save(sys.argv[1])
"""


def write_xls(path):
    system = shutil.which("python3", path="/usr/bin")
    if system is None or subprocess.run([system, "-c", "import xlwt"], capture_output=True).returncode != 0:
        return
    subprocess.run([system, "-c", XLWT_BOOK, str(path)], check=True)


# A flat OpenDocument text written by hand, which LibreOffice converts: paragraphs
# with white space runs, a hyperlink (a field in Word), a table, two footnotes,
# Cyrillic text and the summary properties.
OLD_DOC = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
  xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
  xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0"
  xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:xlink="http://www.w3.org/1999/xlink"
  office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:meta>
  <dc:title>Old Letters</dc:title>
  <dc:description>A test letter</dc:description>
  <meta:initial-creator>Ann Smith</meta:initial-creator>
  <dc:creator>Ann Smith</dc:creator>
  <meta:keyword>letters</meta:keyword>
  <meta:keyword>archive</meta:keyword>
 </office:meta>
 <office:body><office:text>
  <text:p>The first paragraph<text:note text:id="n1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>The first note.</text:p></text:note-body></text:note> ends here.</text:p>
  <text:p>See <text:a xlink:type="simple" xlink:href="https://example.com/">the example site</text:a> for more<text:note text:id="n2" text:note-class="footnote"><text:note-citation>2</text:note-citation><text:note-body><text:p>The second note.</text:p></text:note-body></text:note>.</text:p>
  <text:p>Привет, мир.</text:p>
  <table:table table:name="T"><table:table-column table:number-columns-repeated="2"/>
   <table:table-row><table:table-cell><text:p>north</text:p></table:table-cell><table:table-cell><text:p>south</text:p></table:table-cell></table:table-row>
  </table:table>
  <text:p>The last paragraph.</text:p>
 </office:text></office:body>
</office:document>
"""


# An endnote in the first body paragraph and a footnote in the second, two
# headings, a bulleted list and a two-row table, for the notes' reference tables
# and the paragraph properties.
NOTES_DOC = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
  xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
  xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
  xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
  office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:body><office:text>
  <text:h text:outline-level="1">Introduction</text:h>
  <text:p>The endnote is here<text:note text:id="e1" text:note-class="endnote"><text:note-citation>i</text:note-citation><text:note-body><text:p>The endnote.</text:p></text:note-body></text:note>.</text:p>
  <text:p>The footnote is here<text:note text:id="f1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>The footnote.</text:p></text:note-body></text:note>.</text:p>
  <text:list>
   <text:list-item><text:p>first item</text:p></text:list-item>
   <text:list-item><text:p>second item</text:p></text:list-item>
  </text:list>
  <text:h text:outline-level="2">Figures</text:h>
  <table:table table:name="T"><table:table-column table:number-columns-repeated="2"/>
   <table:table-row><table:table-cell><text:p>north</text:p></table:table-cell><table:table-cell><text:p>south</text:p></table:table-cell></table:table-row>
   <table:table-row><table:table-cell><text:p>east</text:p></table:table-cell><table:table-cell><text:p>west</text:p></table:table-cell></table:table-row>
  </table:table>
  <text:p>The last paragraph.</text:p>
 </office:text></office:body>
</office:document>
"""


# A table whose first row repeats as its header: Word 97 marks that row's end
# with the table header flag.
HEADER_DOC = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
  xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
  office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:body><office:text>
  <table:table table:name="T"><table:table-column table:number-columns-repeated="2"/>
   <table:table-header-rows><table:table-row><table:table-cell><text:p>Port</text:p></table:table-cell>
    <table:table-cell><text:p>High water</text:p></table:table-cell></table:table-row></table:table-header-rows>
   <table:table-row><table:table-cell><text:p>Dover</text:p></table:table-cell><table:table-cell><text:p>6.7</text:p></table:table-cell></table:table-row>
   <table:table-row><table:table-cell><text:p>Harwich</text:p></table:table-cell><table:table-cell><text:p>4.0</text:p></table:table-cell></table:table-row>
  </table:table>
  <text:p>After the table.</text:p>
 </office:text></office:body>
</office:document>
"""


def write_old_doc(path, document=OLD_DOC):
    soffice = shutil.which("soffice")
    if soffice is None:
        return
    with tempfile.TemporaryDirectory() as work:
        source = pathlib.Path(work) / (path.stem + ".fodt")
        source.write_text(document, encoding="utf-8")
        subprocess.run([soffice, "-env:UserInstallation=file://" + work + "/profile", "--headless", "--convert-to",
                        "doc:MS Word 97", "--outdir", work, str(source)], check=True, capture_output=True)
        shutil.copyfile(pathlib.Path(work) / (path.stem + ".doc"), path)


def write_word6_doc(path, word97):
    """No tool here writes Word 6/95; its files are compound files like Word 97's whose FIB opens
    with the ident 0xA5DC, so the Word 97 file's ident is changed (the first sector that opens with it)."""
    data = bytearray(word97.read_bytes())
    at = next(at for at in range(512, len(data), 64) if data[at:at + 2] == b"\xec\xa5")
    data[at] = 0xDC
    path.write_bytes(bytes(data))


def write_docx(path, script=PYTHON_DOCX_REPORT):
    system = shutil.which("python3", path="/usr/bin")
    if system is None or subprocess.run([system, "-c", "import docx"], capture_output=True).returncode != 0:
        return
    subprocess.run([system, "-c", script, str(path)], check=True)


def write_cited_docx(path):
    """gemsu's fixture writer: a Zotero field citing two works and a Word CITATION field."""
    system = shutil.which("python3", path="/usr/bin")
    if system is None or subprocess.run([system, "-c", "import docx"], capture_output=True).returncode != 0:
        return
    writer = HERE.parent.parent.parent.parent / "gemsu" / "tests" / "docx" / "fixtures" / "make_cited.py"
    subprocess.run([system, str(writer), str(path)], check=True)


def write_odt(path):
    system = shutil.which("python3", path="/usr/bin")
    if system is None or subprocess.run([system, "-c", "import odf"], capture_output=True).returncode != 0:
        return
    subprocess.run([system, "-c", ODFPY_ESSAY, str(path)], check=True)


def write_epub(path, script=None):
    system = shutil.which("python3", path="/usr/bin")
    if system is None or subprocess.run([system, "-c", "import ebooklib"], capture_output=True).returncode != 0:
        return
    if script is None:
        write_ebooklib_epub(system, path)
    else:
        write_ebooklib_epub(system, path, script)


def write_hwpx(path, script=None):
    venv = HERE.resolve().parents[2].parent / ".venv" / "bin" / "python"
    if not venv.exists() or subprocess.run([str(venv), "-c", "import hwpx"], capture_output=True).returncode != 0:
        return
    if script is None:
        write_python_hwpx(str(venv), path)
    else:
        write_python_hwpx(str(venv), path, script)


# The report saved with a password by msoffcrypto-tool (in the project's .venv).
LOCK_DOCX = """
import sys
from msoffcrypto.format.ooxml import OOXMLFile
with open(sys.argv[1], "rb") as plain, open(sys.argv[2], "wb") as locked:
    OOXMLFile(plain).encrypt("secret", locked)
"""


def write_locked_docx(path, plain):
    venv = HERE.resolve().parents[2].parent / ".venv" / "bin" / "python"
    if not venv.exists() or not plain.exists() or subprocess.run(
            [str(venv), "-c", "import msoffcrypto"], capture_output=True).returncode != 0:
        return
    subprocess.run([str(venv), "-c", LOCK_DOCX, str(plain), str(path)], check=True)


BOOK = [("Data", [["name", "age"], ["ann", 31], ["bob", 42]]), ("Lookup", [["key", "code"], ["bob", 7]])]


# A line set in fpdf2's text columns with shaping on: its Arabic run drawn
# unjoined in the order written (uharfbuzz in the project's .venv, DejaVu
# Sans from Debian's fonts-dejavu-core).
SHAPED_PDF = """
import sys
from fpdf import FPDF
pdf = FPDF()
pdf.add_page()
pdf.add_font("dejavu", fname="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
pdf.set_font("dejavu", size=12)
pdf.set_text_shaping(True)
with pdf.text_columns(ncols=1, text_align="LEFT") as cols:
    cols.paragraph(text_align="LEFT").write("Order 7 said \u0627\u0644\u0637\u0644\u0628 \u0631\u0642\u0645 42 "
                                             "\u0648\u0635\u0644 \u0627\u0644\u064a\u0648\u0645 at noon.")
    cols.end_paragraph()
pdf.output(sys.argv[1])
"""


def write_shaped_pdf(path):
    venv = HERE.resolve().parents[2].parent / ".venv" / "bin" / "python"
    if not venv.exists() or not pathlib.Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").exists() or \
            subprocess.run([str(venv), "-c", "import fpdf, uharfbuzz"], capture_output=True).returncode != 0:
        return
    subprocess.run([str(venv), "-c", SHAPED_PDF, str(path)], check=True)


def write_report_pdf():
    system = shutil.which("python3", path="/usr/bin")
    if system is None or subprocess.run([system, "-c", "import reportlab"], capture_output=True).returncode != 0:
        return
    subprocess.run([system, str(HERE.resolve().parents[2].parent / "nilvo-pdf" / "tests" / "data" / "make.py")], check=True)


def main():
    write_shop(HERE / "shop.sqlite")
    write_zip(HERE / "shelf.zip")
    write_tar_gz(HERE / "shelf.tar.gz")
    write_rar(HERE / "shelf.rar")
    write_7z(HERE / "shelf.7z")
    (HERE / "page.mht").write_bytes(PAGE)
    # Documents in the charsets they declare.
    (HERE / "latin.xml").write_bytes(b'<?xml version="1.0" encoding="ISO-8859-1"?><r>caf\xe9</r>')
    (HERE / "koi.htm").write_bytes(b'<meta charset="koi8-r"><p>\xf0\xd2\xc9\xd7\xc5\xd4</p>')
    write_xlsx(HERE / "book.xlsx", BOOK)
    write_xlsb(HERE / "book.xlsb", BOOK)
    # A binary workbook under the upper-case name of the other kind: the
    # reader that names the file's kind finds it.
    write_xlsb(HERE / "BINARY.XLSX", BOOK)
    write_ods(HERE / "book.ods", BOOK)
    write_xls(HERE / "book.xls")
    write_report_pdf()
    write_shaped_pdf(HERE / "shaped.pdf")
    write_old_doc(HERE / "old.doc")
    write_old_doc(HERE / "notes.doc", NOTES_DOC)
    write_old_doc(HERE / "header.doc", HEADER_DOC)
    write_word6_doc(HERE / "word6.doc", HERE / "old.doc")
    write_docx(HERE / "report.docx")
    write_docx(HERE / "styled.docx", PYTHON_DOCX_STYLED)
    if (HERE / "styled.docx").exists():
        move_main_part(HERE / "styled.docx", HERE / "moved.docx")
    write_cited_docx(HERE / "cited.docx")
    write_odt(HERE / "essay.odt")
    write_epub(HERE / "book.epub")
    write_epub(HERE / "fixed.epub", EBOOKLIB_FIXED)
    write_hwpx(HERE / "report.hwpx")
    write_hwpx(HERE / "drawings.hwpx", PYTHON_HWPX_DRAWINGS)
    write_locked_docx(HERE / "locked.docx", HERE / "report.docx")
    (HERE / "report.hwp").write_bytes(hwp5_report())
    (HERE / "locked.hwp").write_bytes(hwp5_report(protected=True))
    (HERE / "shown.hwp").write_bytes(hwp5_report(distribution=True))
    write_djvu(HERE / "scan.djvu", SCAN_PAGES)
    write_djvu(HERE / "marked.djvu", SCAN_PAGES, SCAN_OUTLINE)
    write_invoice(HERE / "invoice.ofd")
    # A page of boxes nested past the reader's bound of 1000 levels.
    write_ofd(HERE / "deep.ofd", [page("<ofd:PhysicalBox>" * 1200 + "</ofd:PhysicalBox>" * 1200)])


if __name__ == "__main__":
    main()
