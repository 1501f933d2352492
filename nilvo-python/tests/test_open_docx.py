"""Word packages through the text routes: files written by python3-docx and
pandoc, and hand-made packages for what no writer produces on demand."""

import json
import subprocess

import pytest

import nilvo
from docx_files import move_main_part, write_pandoc_docx, write_python_docx, write_styled_docx
from needs import need_module, need_tool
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


@pytest.fixture(scope="module")
def styled(tmp_path_factory):
    path = tmp_path_factory.mktemp("docx") / "styled.docx"
    write_styled_docx(path)
    return path


@pytest.fixture(scope="module")
def cited(tmp_path_factory):
    path = tmp_path_factory.mktemp("docx") / "cited.docx"
    write_styled_docx(path, cited=True)
    return path


def test_styles_numbering_and_tables_written_by_python_docx(styled):
    d = nilvo.open("text:" + str(styled))
    # Heading levels come through the style chain; the custom style is a level-2 heading.
    assert d.values("/section::title") == ["Overview", "Figures"]
    assert d.values("/section[1]/section::title") == ["Scope", "Custom level"]
    # "Quote" and "Intense Quote" make one quotation.
    assert d.values("//blockquote::") == ["To be or not to be. That is the question."]
    # Lists take their kind from the number format.
    assert d.values("//unordered-item<!cell>::") == ["apples", "pears"]
    assert d.values("//ordered-list<!tabula>/ordered-item::") == ["first step", "second step"]
    # The table's repeated header row names its columns.
    assert d.values("//ordered-list<tabula>/ordered-item[1]/*/*::title") == ["Name", "Qty"]
    assert d.values("//ordered-list<tabula>/ordered-item/*/*::") == ["Name: bolts", "Qty: 12", "Name: nuts", "Qty: 30"]


def test_a_main_part_found_through_the_package_relationship(styled, tmp_path):
    moved = tmp_path / "moved.docx"
    move_main_part(styled, moved)
    d = nilvo.open("text:" + str(moved))
    # The same reading as the original: styles and numbering through the moved part's relationships.
    original = nilvo.open("text:" + str(styled))
    for query in ("//section::title", "//unordered-item<!cell>::", "//paragraph::", "//blockquote::"):
        assert d.values(query) == original.values(query), query
    assert d.values("/section::title") == ["Overview", "Figures"]


def test_a_password_protected_package_says_so(report, work):
    need_module("msoffcrypto", "msoffcrypto-tool")
    from msoffcrypto.format.ooxml import OOXMLFile

    work("plain.docx", report.read_bytes())
    with open("plain.docx", "rb") as plain, open("locked.docx", "wb") as locked:
        OOXMLFile(plain).encrypt("secret", locked)
    assert refusal("text:locked.docx") == "reading locked.docx: as Word: the document is encrypted (a password is needed)"


def test_core_properties_written_by_python_docx(styled):
    d = nilvo.open("text:" + str(styled))
    assert d.values(".::title") == ["Styled sample"]
    assert d.values(".::author") == ["Ann Author"]
    # The category wins over the subject; the keywords give tags, one per letter case.
    assert d.values(".::category") == ["Testing"]
    assert d.values(".::tags") == [["alpha", "beta"]]
    assert d.values(".::description") == ["Written for the reader's tests."]
    assert d.values(".::::keywords") == ["alpha; beta, Alpha"]
    assert d.values(".::::subject") == ["Samples"]
    assert d.values(".::::created") == ["2021-03-04T05:06:07Z"]


def test_bibliography_sources_and_citations(cited):
    d = nilvo.open("text:" + str(cited))
    # The template's own empty sources part gives nothing; the added one gives the entry.
    assert d.values("//bib::") == ["Smith, Jane. Gardens & Walls. 2020"]
    assert d.values("//bib::auctor") == ["Smith, Jane"]
    # The model carries the bibliography's term table: a field is named by any alias.
    assert d.values("//bib::author") == ["Smith, Jane"]
    assert d.values("//bib::::genus") == ["liber"]
    assert d.values("//cit::locator") == ["7"]
    assert d.values("//cit-->::titulus") == ["Gardens & Walls"]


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
    assert d.nodes("//footnote") == ["/section/paragraph[2]/footnote[1]", "/section/paragraph[2]/footnote[2]",
                                     "/footnote[1]", "/footnote[2]"]
    assert d.values("//footnote::") == ["The note text.", "A second note."] * 2
    assert d.values("//ref::target") == ["https://example.org/page", "details"]
    # Pandoc's headings have a style only: their levels come through the styles part.
    assert d.values("//section::title") == ["Intro", "Details"]
    assert d.values("/section/section::title") == ["Details"]
    # Its bullets are unordered by their number format.
    assert d.nodes("//unordered-list/*") == ["/section/unordered-list/unordered-item[1]",
                                             "/section/unordered-list/unordered-item[2]"]
    assert d.values("//unordered-item::") == ["first item", "second item"]
    # The notes' paragraphs come last.
    assert d.values("//paragraph::") == [
        "See the site and below.",
        "A claim. Another.",
        "Text here.",
        "The note text.",
        "A second note.",
    ]
    # The internal link reaches the heading its bookmark names, that is its section;
    # the external one is no hop.
    assert d.values("//ref-->::") == ["Details\nText here."]


PANDOC_LISTS_AND_TABLE = """# Lists

- outer one
    1. inner first
    2. inner second
- outer two

| Fruit | Count |
|-------|-------|
| apple | 3     |
| pear  | 5     |
"""


def test_nested_lists_and_a_table_written_by_pandoc(tmp_path):
    path = tmp_path / "lists.docx"
    write_pandoc_docx(path, PANDOC_LISTS_AND_TABLE)
    d = nilvo.open("text:" + str(path))
    assert d.values("/section::title") == ["Lists"]
    # A bullet list holding a numbered one: the kinds come from each level's format.
    assert d.nodes("/section/*") == ["/section/unordered-list", "/section/ordered-list"]
    assert d.values("//unordered-item<!cell>::") == ["outer one\ninner first\ninner second", "outer two"]
    assert d.values("//unordered-item/ordered-list/ordered-item::") == ["inner first", "inner second"]
    assert d.values("//ordered-list<tabula>/ordered-item[1]/*/*::title") == ["Fruit", "Count"]
    assert d.values("//ordered-list<tabula>/ordered-item/*/*::") == ["Fruit: apple", "Count: 3", "Fruit: pear", "Count: 5"]


def pandoc_headings(path):
    """(level, text) of each heading as pandoc reads the file."""
    pandoc = need_tool("pandoc", "pandoc")
    blocks = json.loads(subprocess.run([pandoc, "-f", "docx", "-t", "json", str(path)], check=True,
                                       capture_output=True).stdout)["blocks"]

    def text(inlines):
        return "".join(i["c"] if i["t"] == "Str" else " " for i in inlines if i["t"] in ("Str", "Space"))

    return [(b["c"][0], text(b["c"][2])) for b in blocks if b["t"] == "Header"]


@pytest.mark.parametrize("writer", ["python-docx", "pandoc"])
def test_heading_levels_agree_with_pandoc(tmp_path, writer):
    path = tmp_path / "peer.docx"
    if writer == "pandoc":
        write_pandoc_docx(path, "# One\n\n## Two\n\ntext\n\n### Three\n\n# Four\n")
    else:
        write_styled_docx(path)
    d = nilvo.open("text:" + str(path))
    ours = list(zip((node.count("/section") for node in d.nodes("//section")), d.values("//section::title")))
    assert len(ours) == 4
    assert ours == pandoc_headings(path)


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
