"""Word packages through the text routes: files written by python3-docx and
pandoc, and hand-made packages for what no writer produces on demand."""

import pytest

import nilvo
from docx_files import write_pandoc_docx, write_python_docx
from refusals import refusal
from zip_fixture import package


@pytest.fixture(scope="module")
def report(tmp_path_factory):
    path = tmp_path_factory.mktemp("docx") / "report.docx"
    write_python_docx(path)
    return path


@pytest.fixture(scope="module")
def notes(tmp_path_factory):
    path = tmp_path_factory.mktemp("docx") / "notes.docx"
    write_pandoc_docx(path)
    return path


def test_headings_and_paragraphs_written_by_python_docx(report):
    d = nilvo.open("text:" + str(report))
    assert d.values("/section::title") == ["Quarterly report", "Outlook"]
    assert d.values("//paragraph::") == ["Sales rose in spring.", "Costs fell.", "More to come."]
    # The corpus route reads prose through the same reader.
    assert nilvo.open("corpus:" + str(report)).values("/section::title") == ["Quarterly report", "Outlook"]
    # Without the prefix a Word package is the archive it is.
    assert nilvo.open(str(report)).format == "archive"


def test_notes_links_and_bookmarks_written_by_pandoc(notes):
    d = nilvo.open("text:" + str(notes))
    assert d.values("/footnote::") == ["The note text.", "A second note."]
    # Each reference is linked to its note: it sits in its paragraph and reads as the note.
    assert d.nodes("//footnote") == ["/paragraph/footnote", "/paragraph/footnote", "/footnote", "/footnote"]
    assert d.values("//footnote::") == ["The note text.", "A second note."] * 2
    assert d.values("//ref::target") == ["https://example.org/page", "details"]
    # Numbered paragraphs are list items; their lists unordered until numbering is read.
    assert d.nodes("/unordered-list/*") == ["/unordered-list/unordered-item"] * 2
    assert d.values("//unordered-item::") == ["first item", "second item"]
    # Pandoc gives its headings a style only, no outline level of their own: until
    # the styles are read they are paragraphs. The notes' paragraphs come last.
    assert d.values("//paragraph::") == [
        "Intro",
        "See the site and below.",
        "A claim. Another.",
        "Details",
        "Text here.",
        "The note text.",
        "A second note.",
    ]
    # The internal link reaches the paragraph its bookmark names; the external one is no hop.
    assert d.values("//ref-->::") == ["Details"]


def test_a_word_package_in_a_document_directory(work, report):
    work("docs/report.docx", report.read_bytes())
    assert nilvo.open("text:docs").values("/report.docx/section::title") == ["Quarterly report", "Outlook"]


@pytest.mark.parametrize(
    "members,ending",
    [
        ({"word/styles.xml": "<w:styles/>"}, "as Word: word/document.xml is missing \u2014 not a Word document"),
        (
            {"word/document.xml": "<w:document><w:body><w:p"},
            "as Word: malformed OOXML in word/document.xml: unclosed start tag at byte 20",
        ),
        (
            {"word/document.xml": b"<w:document><w:body><w:p><w:r><w:t>\xe9</w:t></w:r></w:p></w:body></w:document>"},
            "as Word: member word/document.xml: not valid UTF-8 at byte 35 (no byte-order mark, no declaration); "
            "say its encoding with ?encoding=LABEL",
        ),
    ],
)
def test_damaged_packages_fail_as_word(work, members, ending):
    work("broken.docx", package(members))
    message = refusal("text:broken.docx")
    assert message.startswith("reading broken.docx: ")
    assert message.endswith(ending)


def test_the_encoding_option_decodes_every_part(work):
    body = b"<w:document><w:body><w:p><w:r><w:t>caf\xe9</w:t></w:r></w:p></w:body></w:document>"
    work("latin.docx", package({"word/document.xml": body}))
    assert nilvo.open("text:latin.docx?encoding=windows-1252").values("//paragraph::") == ["caf\u00e9"]
    assert refusal("text:latin.docx?encoding=nope").startswith('unknown encoding label "nope"')
