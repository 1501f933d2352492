"""Word 97 documents over the text: prefix: the committed file LibreOffice
wrote (cases/data/make.py), its paragraphs cross-checked against catdoc's;
an RTF file saved under the .doc name; a broken compound file."""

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
