"""Real documents through the line-markup importers: each of data/markup_corpora (rst, Org, djot, Markdown,
USFM, BibTeX, FictionBook, DOCX; sources and licences in its README) opens through its route and its reading
holds at least 0.9 of its peer's words in order (BibTeX: in any order). The peers are those of peer_words.py:
pandoc for the pandoc-read formats, a marker-stripping pass for USFM."""

from pathlib import Path

import pytest

import nilvo
from needs import need_tool
from peer_words import markup_share

DATA = Path(__file__).parent / "data" / "markup_corpora"
DOCUMENTS = sorted(p for p in DATA.glob("*/*") if p.parent.name != "LICENSES")


@pytest.mark.parametrize("path", DOCUMENTS, ids=lambda p: f"{p.parent.name}/{p.name}")
def test_the_reading_holds_the_peers_words(path):
    if path.suffix != ".usfm":
        need_tool("pandoc", "pandoc")
    # A .bib file reads through the same BibTeX import on the text route.
    route = "text:" if path.suffix == ".bib" else "tasvu:"
    held = markup_share(path, nilvo.open(route + str(path)))
    assert held >= 0.9, f"{path.name}: {held:.3f} of the peer's words"


def test_every_format_has_documents():
    assert {p.parent.name for p in DOCUMENTS} == {"rst", "org", "djot", "markdown", "usfm", "bibtex", "fb2", "docx"}
