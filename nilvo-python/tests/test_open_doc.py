"""Word 97 documents over the text: prefix: the committed file LibreOffice
wrote (cases/data/make.py), its paragraphs cross-checked against catdoc's;
an RTF file saved under the .doc name; a broken compound file; Word 6 letters
in four code pages, cross-checked against LibreOffice's reading."""

import pathlib
import subprocess

import pytest

import nilvo
from needs import need_tool
from refusals import refusal

OLD_DOC = pathlib.Path(__file__).parent / "cases" / "data" / "old.doc"

PARAGRAPHS = [
    "The first paragraph ends here.",
    "See the example site for more.",
    "Привет, мир.",
    "The last paragraph.",
]


def _old_doc(work):
    work("old.doc", OLD_DOC.read_bytes())
    return nilvo.open("text:old.doc")


def test_the_libreoffice_document_reads_into_the_text_model(work):
    doc = _old_doc(work)
    assert doc.format == "text"
    assert doc.values("/paragraph::") == PARAGRAPHS
    # The table's row is a table, its cells apart from the paragraphs.
    assert doc.values("/ordered-list/ordered-item/unordered-list/unordered-item::") == ["north", "south"]
    assert doc.values("/footnote::") == ["The first note.", "The second note."]
    # Each reference mark is a footnote in its paragraph, resolved to its note.
    assert doc.nodes("//footnote") == ["/paragraph[1]/footnote", "/paragraph[2]/footnote", "/footnote[1]", "/footnote[2]"]
    assert doc.values("/paragraph/footnote::::resolved") == [True, True]
    assert doc.values("/paragraph/footnote::") == ["The first note.", "The second note."]
    assert doc.values(".::title") == ["Old Letters"]
    assert doc.values(".::author") == ["Ann Smith"]
    assert doc.values(".::description") == ["A test letter"]
    assert doc.values(".::tags") == [["letters", "archive"]]


def test_paragraphs_agree_with_catdoc(work):
    catdoc = need_tool("catdoc", "catdoc")
    shown = subprocess.run([catdoc, "-d", "utf-8", str(OLD_DOC)], capture_output=True, check=True, text=True).stdout
    # catdoc shows a field's instruction, and a table row on one line; the other lines are whole paragraphs
    # (the notes' at the end), and a row's cells are our table's cells.
    theirs, rows = [], []
    for line in shown.splitlines():
        if line.strip() and "HYPERLINK" not in line:
            cells = [" ".join(cell.split()) for cell in line.split("\t") if cell.strip()]
            (rows if len(cells) > 1 else theirs).append(cells if len(cells) > 1 else cells[0])
    doc = _old_doc(work)
    ours = doc.values("//paragraph::")
    assert len(theirs) == 5 and rows == [["north", "south"]]
    assert [p for p in ours if p in theirs] == theirs
    assert doc.values("//unordered-item::") == rows[0]


def test_a_doc_that_is_rtf_reads_as_rtf(work):
    work("letter.doc", b"{\\rtf1\\ansi {\\info{\\title Saved}}Hello {\\b world}.\\par}")
    doc = nilvo.open("text:letter.doc")
    assert doc.values("//paragraph::") == ["Hello world."]
    assert doc.values(".::title") == ["Saved"]


NOTES_DOC = OLD_DOC.with_name("notes.doc")


def test_endnotes_and_footnotes_each_under_their_paragraph(work):
    work("notes.doc", NOTES_DOC.read_bytes())
    doc = nilvo.open("text:notes.doc")
    # The endnote's mark is an endnote, not a footnote; each resolves to its own note.
    assert doc.nodes("//footnote") == ["/section/paragraph[2]/footnote", "/footnote"]
    assert doc.nodes("//endnote") == ["/section/paragraph[1]/endnote", "/endnote"]
    assert doc.values("/section/paragraph/*::") == ["The endnote.", "The footnote."]
    assert doc.values("//section::title") == ["Introduction", "Figures"]
    assert doc.values("/section/unordered-list/unordered-item::") == ["first item", "second item"]
    assert doc.values("//ordered-item/unordered-list/unordered-item::") == ["north", "south", "east", "west"]


def test_word_6_and_word_2_files_are_refused_by_name(work):
    # Word 6/95: a compound file whose FIB names the older format; no tool here writes one, so the
    # LibreOffice file's ident is changed. Word 2: a flat file opening with its own ident.
    data = bytearray(OLD_DOC.read_bytes())
    data[_fib_offset(data)] = 0xDC
    work("six.doc", bytes(data))
    assert refusal("text:six.doc") == "reading six.doc: as Word 97: a Word 6/95 document: only Word 97 and later are read"
    work("two.doc", b"\xdb\xa5\x2d\x00" + bytes(380))
    assert refusal("text:two.doc") == "reading two.doc: as Word 97: a Word 2 document: only Word 97 and later are read"


def test_a_broken_compound_file_fails_under_the_readers_line(work):
    work("word.doc", b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(504))
    message = refusal("text:word.doc")
    assert message.startswith("reading ") and ": as Word 97: not an OLE2 compound file: " in message, message


def _fib_offset(data: bytes) -> int:
    """Where the WordDocument stream's FIB starts: a sector opening with Word's ident."""
    for at in range(512, len(data), 64):  # a sector of the file or of its mini stream
        if data[at:at + 2] == b"\xec\xa5":
            return at
    raise AssertionError("no FIB in the fixture")


@pytest.mark.parametrize(
    "change,message",
    [
        (lambda fib, data: data.__setitem__(fib + 11, data[fib + 11] | 0x01),
         "the document is password-protected (its streams are encrypted)"),
        (lambda fib, data: data.__setitem__(fib, 0xDC), "a Word 6/95 document: only Word 97 and later are read"),
        (lambda fib, data: data.__setitem__(fib, 0xDD), "the FIB is not Word's (ident 0xa5dd)"),
        (lambda fib, data: data.__setitem__(slice(fib + 418, fib + 426), b"\xff" * 8),
         "the piece table is malformed: CLX out of range"),
    ],
)
def test_the_libreoffice_document_damaged(work, change, message):
    data = bytearray(OLD_DOC.read_bytes())
    change(_fib_offset(data), data)
    work("old.doc", bytes(data))
    assert refusal("text:old.doc") == "reading old.doc: as Word 97: " + message


WORD6 = pathlib.Path(__file__).parent / "cases" / "data" / "real" / "doc" / "poi-57843.doc"


def _word6_with(lid=None, lines=(), charset=None):
    """The Word 6 letter with its language, paragraphs and first font's character set changed:
    no tool here writes Word 6/95, so a file Word 6 wrote is rewritten in place. Each new
    paragraph is padded with spaces to the bytes of the one it replaces, so every position holds."""
    data = bytearray(WORD6.read_bytes())
    fib = next(at for at in range(512, len(data), 64) if data[at:at + 2] == b"\xdc\xa5")
    if lid is not None:
        data[fib + 6:fib + 8] = lid.to_bytes(2, "little")
    if charset is not None:
        fonts = fib + int.from_bytes(data[fib + 0xD0:fib + 0xD4], "little")
        data[fonts + 2 + 4] = charset  # the first font's chs
    text = fib + int.from_bytes(data[fib + 24:fib + 28], "little")
    paragraphs = bytes(data[text:text + 200]).split(b"\r")
    for index, new in lines:
        start = text + sum(len(p) + 1 for p in paragraphs[:index])
        old = len(paragraphs[index])
        assert len(new) <= old
        data[start:start + old] = new + b" " * (old - len(new))
    return bytes(data)


@pytest.mark.parametrize("lid,encoding,words", [
    (0x0411, "shift_jis", "日本語のテキスト"),
    (0x0804, "gbk", "你好，世界"),
    (0x0404, "big5", "中文測試"),
    (0x0412, "euc-kr", "한국어 텍스트"),
])
def test_east_asian_word_6_text_pairs_its_bytes(work, lid, encoding, words):
    work("letter.doc", _word6_with(lid, [(1, words.encode(encoding))]))
    paragraphs = nilvo.open("text:letter.doc").values("//paragraph::")
    # The ASCII lines about the pairs keep their places.
    assert paragraphs[:3] == ["Harold Koplow", words, "Gainesville, FL 32606"]


def test_a_word_6_run_decodes_in_its_fonts_character_set(work):
    # The header says English (code page 1252); the font the text is set in is Cyrillic (204).
    work("letter.doc", _word6_with(None, [(0, "Иван Петров".encode("cp1251"))], charset=204))
    assert nilvo.open("text:letter.doc").values("//paragraph::")[:2] == ["Иван Петров", "1105 Ft. Clarke Blvd. #1605"]
    # Under an ANSI font the same bytes are the header's Latin-1 letters.
    work("latin.doc", _word6_with(None, [(0, "Иван".encode("cp1251"))]))
    assert nilvo.open("text:latin.doc").values("//paragraph::")[0] == "Èâàí"


@pytest.mark.parametrize("name", ["report.doc", "report.rtf", "report.txt"])
def test_a_word_package_under_another_name_reads_as_one(work, name):
    work(name, (OLD_DOC.parent / "report.docx").read_bytes())
    named = nilvo.open("text:" + name).values("//paragraph::")
    work("report.docx", (OLD_DOC.parent / "report.docx").read_bytes())
    assert named == nilvo.open("text:report.docx").values("//paragraph::") and named


@pytest.mark.parametrize("name", ["essay.doc", "essay.txt"])
def test_an_opendocument_package_under_another_name_reads_as_one(work, name):
    work(name, (OLD_DOC.parent / "essay.odt").read_bytes())
    named = nilvo.open("text:" + name).values("//paragraph::")
    work("essay.odt", (OLD_DOC.parent / "essay.odt").read_bytes())
    assert named == nilvo.open("text:essay.odt").values("//paragraph::") and named


WORD6_DOC = pathlib.Path(__file__).parent / "cases" / "data" / "real" / "doc" / "poi-57843.doc"


def _word6_letter(path, lid, code_page, charset, text):
    """The Word 6 file of the corpus with its language, its fonts' character set and its second paragraph's
    bytes changed: no tool here writes Word 6/95 (LibreOffice reads it only)."""
    data = bytearray(WORD6_DOC.read_bytes())
    fib = data.index(b"\xdc\xa5", 512)
    data[fib + 6:fib + 8] = lid.to_bytes(2, "little")
    start = fib + int.from_bytes(data[fib + 24:fib + 28], "little") + 14
    written = text.encode(code_page)
    data[start:start + 27] = written + b" " * (27 - len(written))
    fonts = fib + int.from_bytes(data[fib + 0xD0:fib + 0xD4], "little")
    end = fonts + min(int.from_bytes(data[fonts:fonts + 2], "little"), int.from_bytes(data[fib + 0xD4:fib + 0xD8], "little"))
    at = fonts + 2
    while at + 5 <= end:
        data[at + 4] = charset
        at += 1 + data[at]
    path.write_bytes(bytes(data))


def test_word6_bytes_0x80_to_0x9f_read_in_the_fonts_code_page_as_libreoffice_reads_them(tmp_path):
    soffice = need_tool("soffice", "libreoffice-writer-nogui")
    letters = {
        "pl": (0x0415, "cp1250", 238, "Śląsk, źle, śnieg — „Żółć”"),
        "sr": (0x0C1A, "cp1251", 204, "Љубав и џем, Ђорђе"),
        "el": (0x0408, "cp1253", 161, "„Αθήνα“ … Ώρα"),
        "tr": (0x041F, "cp1254", 162, "“Şişli” ‘ğüç’ Ÿ"),
        "cyrillic-font": (0x0409, "cp1251", 204, "Њива, ћуп, Ѓорѓи"),
    }
    for name, (lid, code_page, charset, text) in letters.items():
        _word6_letter(tmp_path / (name + ".doc"), lid, code_page, charset, text)
    subprocess.run([soffice, "-env:UserInstallation=file://" + str(tmp_path / "profile"), "--headless",
                    "--convert-to", "txt:Text (encoded):UTF8", "--outdir", str(tmp_path / "peer")]
                   + [str(tmp_path / (name + ".doc")) for name in letters], check=True, capture_output=True)
    for name, (_, _, _, text) in letters.items():
        peer = (tmp_path / "peer" / (name + ".txt")).read_text(encoding="utf-8-sig").splitlines()[1].rstrip()
        ours = nilvo.open("text:" + str(tmp_path / (name + ".doc"))).values("/paragraph[2]::")
        assert peer == text, name
        assert ours == [text], name
