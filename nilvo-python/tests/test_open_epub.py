"""EPUB publications through the text route: files written by ebooklib and
pandoc, and hand-made packages for the damaged ones."""

import pytest

import nilvo
from epub_files import EBOOKLIB_ASIDE_ONLY, EBOOKLIB_FIXED, write_ebooklib_epub, write_pandoc_epub
from needs import need_system_module, need_tool
from refusals import refusal
from zip_fixture import package


@pytest.fixture(scope="module")
def book(tmp_path_factory):
    path = tmp_path_factory.mktemp("epub") / "book.epub"
    write_ebooklib_epub(need_system_module("ebooklib", "python3-ebooklib"), path)
    return path


def test_pandoc_epub3_notes_each_linked_from_its_reference(tmp_path):
    path = tmp_path / "notes.epub"
    write_pandoc_epub(need_tool("pandoc", "pandoc"), path, "epub3")
    d = nilvo.open("text:" + str(path))
    # The title page is a chapter of the spine like the others.
    assert d.values("/section::title") == ["Notes book", "First chapter", "Second chapter"]
    # Both chapters number their note "fn1"; each reference reads as its own chapter's.
    # The notes' back-links are no words of theirs.
    assert d.values("/section[2]//paragraph/footnote::") == ["The first note."]
    assert d.values("/section[3]//paragraph/footnote::") == ["The second note."]
    assert d.values("//paragraph/footnote::::resolved") == [True, True]
    # Pandoc's link into the next chapter, qualified. (Pandoc puts that id on a
    # "section" element, which the HTML reader does not name, so it stays
    # unresolved.)
    assert d.values("//ref::target") == ["text/ch002.xhtml#details"]


def test_pandoc_epub2_links_between_chapters(tmp_path):
    path = tmp_path / "notes.epub"
    write_pandoc_epub(need_tool("pandoc", "pandoc"), path, "epub2")
    d = nilvo.open("text:" + str(path))
    assert d.values("/section::title") == ["Notes book", "First chapter", "Second chapter"]
    # Without epub:type the notes are known by pandoc's classes: the items of the notes'
    # list at a chapter's end are endnotes, each call reading its own chapter's.
    assert d.values("//ref::target") == ["text/ch002.xhtml#details"]
    assert d.values("//endnote<note>::") == ["The first note.", "The second note."]
    assert d.values("//paragraph/endnote<deixis>::::resolved") == [True, True]
    assert d.values("//footnote") == []


def test_a_spine_of_non_linear_items_reads_nothing(tmp_path):
    path = tmp_path / "aside.epub"
    write_ebooklib_epub(need_system_module("ebooklib", "python3-ebooklib"), path, EBOOKLIB_ASIDE_ONLY)
    assert nilvo.open("text:" + str(path)).nodes("/*") == []


def test_a_fixed_layout_book_with_images_drawings_sidebars_and_fallbacks(tmp_path):
    path = tmp_path / "fixed.epub"
    write_ebooklib_epub(need_system_module("ebooklib", "python3-ebooklib"), path, EBOOKLIB_FIXED)
    d = nilvo.open("text:" + str(path))
    # The JPEG page is passed over; the drawing's text, the sidebar and the object's fallback read.
    assert d.values("//paragraph::") == ["The Fixed Book", "by Ann", "The body.", "A sidebar note.",
                                         "The chart in words."]
    assert d.values("/section::title") == ["Chapter"]


def test_damaged_publications_are_refused_by_what_is_wrong(tmp_path):
    no_container = tmp_path / "bad.epub"
    no_container.write_bytes(package({"mimetype": "application/epub+zip", "OPS/book.opf": "<package/>"}))
    assert refusal("text:" + str(no_container)).endswith("as EPUB: META-INF/container.xml is missing — not an EPUB")

    legacy = tmp_path / "legacy.epub"
    legacy.write_bytes(
        package(
            {
                "META-INF/container.xml": "<container><rootfiles>"
                '<rootfile full-path="OPS/book.opf"/></rootfiles></container>',
                "OPS/book.opf": '<package><manifest><item id="c" href="Text/ch1.xhtml"/></manifest>'
                '<spine><itemref idref="c"/></spine></package>',
                "OPS/Text/ch1.xhtml": "<html><body><h1>Глава</h1></body></html>".encode("windows-1251"),
            }
        )
    )
    message = refusal("text:" + str(legacy))
    assert "as EPUB: member OPS/Text/ch1.xhtml: not valid UTF-8 at byte 16" in message
    assert nilvo.open("text:" + str(legacy) + "?encoding=windows-1251").values("/section::title") == ["Глава"]
