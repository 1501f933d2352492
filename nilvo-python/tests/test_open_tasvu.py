"""tasvu: over one fixture per format: each is imported through gemsu into a
text model. The pandoc- and python-docx-made fixtures are written afresh by
data/tasvu/make.sh (needing those tools); the others are written by hand and
checked well-formed by xmllint."""

import shutil
import subprocess
from pathlib import Path

import pytest

import nilvo
from needs import need_system_module, need_tool
from refusals import refusal

DATA = Path(__file__).parent / "data" / "tasvu"
HAND = ["notes.dj", "notes.gvx", "drama.tei.xml", "article.jats.xml", "john.usx", "john.usfm", "john.osis.xml",
        "sentence.rnc.xml", "sentence.opencorpora.xml", "sentence.proiel.xml"]
MADE = ["notes.html", "notes.docbook.xml", "notes.rst", "notes.org", "notes.fb2", "notes.docx"]


@pytest.fixture
def fixtures(tmp_path, monkeypatch):
    """The fixtures in a fresh working directory, the tool-made ones written by the tools."""
    need_tool("pandoc", "pandoc")
    need_system_module("docx", "python3-docx")
    xmllint = need_tool("xmllint", "libxml2-utils")
    for name in HAND + ["notes.md", "meta.yaml", "make.sh", "make_docx.py"]:
        shutil.copy(DATA / name, tmp_path / name)
    subprocess.run(["sh", "make.sh"], cwd=tmp_path, check=True)
    for name in HAND:
        if name.endswith((".xml", ".usx")):
            subprocess.run([xmllint, "--noout", name], cwd=tmp_path, check=True)
    monkeypatch.chdir(tmp_path)
    return tmp_path


LOW = "The sea went out. See the harbour (http://example.org/harbour)."
# target, first section title, first paragraph of the body (the head's title
# and author, and a scripture book's code, are no paragraphs), title metadata
ROWS = [
    ("tasvu:notes.md", "Low Water", LOW, None),
    ("tasvu:notes.dj", "Low Water", LOW, None),
    ("tasvu:notes.org", "Low Water", LOW, "Tide Tables"),
    # pandoc's html4 title block stays text; the head gives the title.
    ("tasvu:notes.html", "Tide Tables", LOW, "Tide Tables"),
    ("tasvu:notes.rst", "Low Water", LOW, "Tide Tables"),
    ("tasvu:notes.docbook.xml", "Low Water", LOW, "Tide Tables"),
    ("tasvu:notes.fb2", "Low Water", LOW, "Tide Tables"),
    ("tasvu:notes.gvx", "Low Water", "The sea went out.", "Tide Tables"),
    ("tasvu:drama.tei.xml", "Act One", "The tide is low.", "The Harbour Play"),
    ("tasvu:article.jats.xml", "Methods", "How the gauges were read.", "Tide Gauges"),
    ("tasvu:john.usx", None, "John", None),
    ("tasvu:john.usfm", None, "John", None),
    ("tasvu:john.osis.xml", None, "In the beginning was the Word. The same was in the beginning.", "John for tests"),
    ("tasvu:sentence.rnc.xml", None, "мама мыла раму.", None),
    ("tasvu:sentence.opencorpora.xml", None, "Мама мыла раму.", "Written for the nilvo tests"),
    ("tasvu:sentence.proiel.xml", "One", "Gallia est divisa.", "Written for the nilvo tests"),
]


@pytest.mark.parametrize("target,heading,paragraph,title", ROWS)
def test_one_row_per_format(fixtures, target, heading, paragraph, title):
    document = nilvo.open(target)
    assert document.format == "text"
    headings = document.values("//section::title")
    assert (headings[:1] or [None]) == [heading]
    assert document.values("//paragraph::")[:1] == [paragraph]
    assert document.values(".::title") == [title]


def test_what_each_importer_carries(fixtures):
    notes = nilvo.open("tasvu:notes.md")
    # The note stands where it is called, one node.
    assert notes.values("//footnote::") == ["A footnote about tides."]
    for target in ["tasvu:notes.md", "tasvu:notes.html", "tasvu:notes.rst", "tasvu:notes.docbook.xml"]:
        document = nilvo.open(target)
        assert "Slack Water" in document.values("//section::title"), target
        assert [t for t in document.values("//*::target") if t] == ["http://example.org/harbour"], target
    fb2 = nilvo.open("tasvu:notes.fb2")
    assert fb2.values("//section::title") == ["Low Water", "Slack Water"]
    assert fb2.values("//footnote::") == ["A footnote about tides."]
    assert fb2.values(".::author") == ["Ann Author"]
    tei = nilvo.open("tasvu:drama.tei.xml")
    assert tei.values(".::author") == ["Ann Author"]
    assert tei.values("//verse/strophe/stichos::") == ["The water leaves the stones,", "and gulls come down to feed."]
    jats = nilvo.open("tasvu:article.jats.xml")
    assert jats.values("//bib::onym") == ["r1"]
    assert jats.values("//bib::auctor") == ["Writer, Bea"]
    assert jats.values(".::description") == ["How the gauges were read."]
    assert jats.values(".::author") == ["Ann Author"]
    usfm = nilvo.open("tasvu:john.usfm")
    assert usfm.values("//paragraph::")[1:] == [
        "In the beginning was the Word. The same was in the beginning.",
        "On the third day there was a wedding.",
    ]
    gvx = nilvo.open("tasvu:notes.gvx")
    assert gvx.values(".::author") == ["Ann Author"]
    assert gvx.values("/section/section::title") == ["Slack Water"]


def test_corpus_lemmas_through_the_same_import(fixtures):
    # The given tokens of the corpus formats show through the corpus reading.
    assert nilvo.open("corpus:sentence.rnc.xml").values("//token::lemma") == ["мама", "мыть", "рама", None]
    assert nilvo.open("corpus:sentence.opencorpora.xml").values("//token::lemma")[-4:] == ["мама", "мыть", "рама", "."]
    assert nilvo.open("corpus:sentence.proiel.xml").values("//token::lemma")[-4:] == ["Gallia", "sum", "divido", None]


def test_format_option_and_failures(fixtures):
    shutil.copy("drama.tei.xml", "drama.txt")
    assert nilvo.open("tasvu:drama.txt?format=tei").values("//section::title") == ["Act One"]
    assert refusal("tasvu:notes.md?format=docbook").startswith(
        "importing notes.md through gemsu as docbook: docbook import: "
    )
    # A malformed tag is read as a browser reads it, never refused.
    Path("broken.html").write_text("<p title=\"x\"\">loose words</p><p title='never closed>lost to the quote</p>")
    assert nilvo.open("tasvu:broken.html").values("/*::") == ["loose words"]
    # A Word package written by python-docx: its title from the core properties, its headings nested.
    word = nilvo.open("tasvu:notes.docx")
    assert word.values(".::title") == ["Tide Tables"]
    assert word.values("//section::title") == ["Low Water", "Slack Water"]
    assert word.values("/section/section::title") == ["Slack Water"]
    assert word.values("//section/paragraph::") == ["The sea went out.", "Nothing moved for an hour."]


def test_a_bibliography_entry_brings_the_term_table(fixtures):
    jats = nilvo.open("tasvu:article.jats.xml")
    # The alias "author" reaches the canonical field through the term table.
    assert jats.values("//bib::author") == ["Writer, Bea"]


def test_text_route_and_references(fixtures):
    assert nilvo.open("text:notes.gvx").values("//section::title") == nilvo.open("tasvu:notes.gvx").values(
        "//section::title"
    )
    assert nilvo.open("text:notes.gvx").values(".::title") == ["Tide Tables"]
    assert nilvo.open("notes.gvx").format == "gemsu"
    assert nilvo.open("text:drama.tei.xml").values("//section::title") == ["Act One"]
    assert nilvo.open("text:john.usfm").values("//paragraph::")[:1] == ["John"]
    assert nilvo.open("text:notes.fb2").values("//section::title") == ["Low Water", "Slack Water"]
    Path("bad.usfm").write_text("\\p no book\n")
    assert refusal("text:bad.usfm") == (
        "reading bad.usfm as USFM: usfm import: missing \\id (line 1, column 1)"
    )
    Path("bad.xml").write_text('<TEI xmlns="http://www.tei-c.org/ns/1.0"><text><body><p>cut')
    assert refusal("text:bad.xml") == (
        "reading bad.xml through the tasvu route: tei import: unterminated <p> (line 1, column 54)"
    )
    refs = (
        "Иванов И. И. Основы теории. — М.: Наука, 2000. — 256 с."
    )
    Path("refs.gvx").write_text("@@@!tasvu\n@# References\n" + refs + "\n#@\n")
    for target in ["tasvu:refs.gvx", "text:refs.gvx"]:
        assert nilvo.open(target + "?references=gost").values("//bib @| count") == [1], target
        assert nilvo.open(target).values("//bib @| count") == [0], target


@pytest.mark.parametrize(
    "target, verse",
    [("lit:john.usx?scheme=verse", "JHN.1.2"), ("lit:john.usfm?scheme=verse", "JHN.1.2"),
     ("lit:john.osis.xml?scheme=verse", "John.1.2")],
)
def test_lit_finds_a_verse_by_its_reference(fixtures, target, verse):
    # Ids are spelled as the file spells its book.
    book = nilvo.open(target)
    assert book.values(f"//milestone[::value = '{verse}']/..::") == [
        "In the beginning was the Word. The same was in the beginning."
    ]
    assert set(book.values("//milestone::scheme")) == {"verse"}


def test_lit_readings_and_refusals(fixtures):
    # Without a scheme no reference milestone is made.
    assert nilvo.open("lit:john.usfm").values("//milestone::value") == []
    assert nilvo.open("lit:drama.tei.xml").values("//section::title") == ["Act One"]
    assert nilvo.open("lit:notes.gvx").values("//section::title") == ["Low Water", "Slack Water"]
    assert refusal("lit:article.jats.xml") == (
        "lit: reads TEI, USX, OSIS, USFM, FictionBook, RNC, OpenCorpora, PROIEL and vendasorik \u2014 not jats "
        "(tasvu:article.jats.xml reads the other XML vocabularies)"
    )
    assert nilvo.open("tasvu:article.jats.xml").values("//section::title") == ["Methods"]
    Path("bad.usfm").write_text("\\p no book\n")
    assert refusal("lit:bad.usfm") == "reading bad.usfm as usfm: usfm import: missing \\id (line 1, column 1)"
    Path("bad.gvx").write_text("@@@!nonesuch-dialektos\nx\n")
    assert refusal("lit:bad.gvx").startswith("reading bad.gvx as an gemsu document: ")
