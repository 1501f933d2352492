"""A PDF opened as its page text ("text:"): reportlab's files without an
outline (pages of lines) and with one (sections by bookmark), the lines'
built-in attributes, and the refusal of a file that is no PDF."""

import pathlib
import shutil

import pytest

import nilvo

DATA = pathlib.Path(__file__).resolve().parents[2] / "nilvo-text-pdf" / "tests" / "data"


@pytest.fixture
def pdf_dir(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    for name in ["plain.pdf", "outlined.pdf"]:
        shutil.copy(DATA / name, tmp_path / name)
    (tmp_path / "bad.pdf").write_bytes(b"%PDF-1.4 nothing else")
    return tmp_path


def test_pages_hold_their_lines(pdf_dir):
    doc = nilvo.open("text:plain.pdf")
    assert doc.format == "text"
    # The second page has no text and no node.
    assert doc.nodes("/page") == ["page 1", "page 3"]
    assert doc.values("/page[1]/line::") == ["Plain first line", "Plain second line"]
    assert doc.values("/page[1]/line[1]::::y") == [720.0]
    assert doc.values("/page[1]/line[1]::::x") == [72.0]
    assert doc.values("/page[1]/line[1]::::page") == [1]
    assert doc.values("/page::::page") == [1, 3]
    assert doc.nodes("/page[2]/line") == ["p3:y720", "p3:y690.5"]
    assert doc.values("/page::") == ["Plain first line\nPlain second line", "Third page text\nLower on page three"]


def test_bookmarks_become_nested_sections(pdf_dir):
    doc = nilvo.open("text:outlined.pdf")
    assert doc.values("/section::lemma") == ["Intro", "Closing"]
    assert doc.values("/section[1]/section::lemma") == ["Details"]
    assert doc.values("//section::::level") == [1, 2, 3, 1]
    assert doc.nodes("/section") == ["section 'Intro'", "section 'Closing'"]
    # The line above the first bookmark's top belongs to the root.
    assert doc.values("/line::") == ["Before any section"]
    assert doc.values("/section[1]/line::") == ["Intro heading", "Intro body"]
    assert doc.values("//section[::lemma = 'Deep']/line::::page") == [3]
    assert doc.values("/page") == []
    # A section's text: its own lines, then its subsections'.
    assert doc.values("/section[2]::") == ["Closing text"]
    assert doc.values("/section[1]/section::text") == ["Details text\nDeep text"]


def test_a_file_that_is_no_pdf_is_refused(pdf_dir):
    with pytest.raises(ValueError) as raised:
        nilvo.open("text:bad.pdf")
    assert str(raised.value) == (
        "reading bad.pdf as PDF: not a PDF: unable to find trailer dictionary while recovering damaged file"
    )
