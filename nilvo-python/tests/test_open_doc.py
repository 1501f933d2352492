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
    "north",
    "south",
    "The last paragraph.",
]


def _old_doc(work):
    work("old.doc", OLD_DOC.read_bytes())
    return nilvo.open("text:old.doc")


def test_the_libreoffice_document_reads_into_the_text_model(work):
    doc = _old_doc(work)
    assert doc.format == "text"
    assert doc.values("/paragraph::") == PARAGRAPHS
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
    # (the notes' at the end), and a row's cells are ours one by one.
    theirs = []
    for line in shown.splitlines():
        if line.strip() and "HYPERLINK" not in line:
            theirs += [" ".join(cell.split()) for cell in line.split("\t") if cell.strip()]
    ours = _old_doc(work).values("//paragraph::")
    assert len(theirs) == 7
    assert [p for p in ours if p in theirs] == theirs


def test_a_doc_that_is_rtf_reads_as_rtf(work):
    work("letter.doc", b"{\\rtf1\\ansi {\\info{\\title Saved}}Hello {\\b world}.\\par}")
    doc = nilvo.open("text:letter.doc")
    assert doc.values("//paragraph::") == ["Hello world."]
    assert doc.values(".::title") == ["Saved"]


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
