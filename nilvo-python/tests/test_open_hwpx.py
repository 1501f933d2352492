"""HWPX documents through the text route: a report written by python-hwpx, and
hand-made packages for the notes, links and damage the tests choose."""

import sys

import pytest

import nilvo
from hwpx_files import PYTHON_HWPX_DRAWINGS, hand_made_package, note, paragraph, section, write_python_hwpx
from needs import need_module
from zip_fixture import package


@pytest.fixture(scope="module")
def report(tmp_path_factory):
    need_module("hwpx", "python-hwpx")
    path = tmp_path_factory.mktemp("hwpx") / "report.hwpx"
    write_python_hwpx(sys.executable, path)
    return path


def test_the_text_of_drawings_python_hwpx_wrote(tmp_path):
    need_module("hwpx", "python-hwpx")
    path = tmp_path / "drawings.hwpx"
    write_python_hwpx(sys.executable, path, PYTHON_HWPX_DRAWINGS)
    # Each shape's text follows the paragraph that anchors it; groups give their members' text.
    assert nilvo.open("text:" + str(path)).values("//paragraph::") == [
        "Before the shapes.", "Text in a rectangle.", "Boxed in a group.", "Nested deeper.", "After the shapes."]


def test_a_report_written_by_python_hwpx(report):
    d = nilvo.open("text:" + str(report))
    assert d.values("/section::title") == ["Quarterly report", "Outlook"]
    # The deletion is left out; list items and table cells are no paragraphs; the note's comes last.
    assert d.values("//paragraph::") == ["Sales grew in every region.", "See the figures", "Kept text.",
                                         "More to come.", "Figures are unaudited."]
    assert d.values("//unordered-item<!cell>::") == ["Apples", "Pears"]
    # The numbered list starts at its numbering's start.
    assert d.values("//ordered-list<!tabula>/ordered-item::") == ["Plan", "Review"]
    assert d.values("//ordered-list<!tabula>/ordered-item::ord") == [3, 4]
    # The table's first row, all header cells, is its header.
    assert d.values("//ordered-list<tabula>/ordered-item/*/*::title") == ["Region", "Total", "Region", "Total"]
    assert d.values("//ordered-list<tabula>/ordered-item/*/*::body") == ["North", "12", "South", "9"]
    assert d.values("/footnote::") == ["Figures are unaudited."]
    assert d.values("//paragraph/footnote::::resolved") == [True]
    assert d.values("//ref::target") == ["https://example.com/q3"]
    assert d.values("//anchor::onym") == ["figures"]


def test_the_package_metadata(report):
    d = nilvo.open("text:" + str(report))
    assert d.values(".::title") == ["Q3 report"]
    assert d.values(".::author") == ["Kim Minji"]
    assert d.values(".::description") == ["Sales"]
    assert d.values(".::tags") == [["sales", "regions"]]
    assert d.values(".::published") == ["2026-09-30T09:00:00Z"]


def test_notes_numbered_across_sections(tmp_path):
    path = tmp_path / "notes.hwpx"
    first = section(paragraph("<hp:t>One</hp:t>" + note("footNote", "first note")))
    second = section(paragraph("<hp:t>Two &amp; three</hp:t>" + note("endNote", "an endnote")) +
                     paragraph("<hp:t>Four</hp:t>" + note("footNote", "second note")))
    path.write_bytes(package(hand_made_package([first, second], "<opf:title>Notes</opf:title>")))
    d = nilvo.open("text:" + str(path))
    assert d.values("/paragraph::") == ["One", "Two & three", "Four"]
    assert d.values("/footnote::") == ["first note", "second note"]
    assert d.values("/endnote::") == ["an endnote"]
    assert d.values("//paragraph/footnote::::resolved") == [True, True]
    assert d.values("//paragraph/endnote::::resolved") == [True]


def test_damaged_packages_fail_with_the_readers_message(tmp_path):
    compound = tmp_path / "old.hwpx"
    compound.write_bytes(b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(504))
    with pytest.raises(Exception, match="as Hangul Word Processor: not an HWPX package: "):
        nilvo.open("text:" + str(compound))
    broken = tmp_path / "broken.hwpx"
    broken.write_bytes(package(hand_made_package([section("<hp:p><hp:run></hp:p>")])))
    with pytest.raises(Exception, match="as Hangul Word Processor: section: "):
        nilvo.open("text:" + str(broken))


def test_the_encoding_option_is_checked_and_ignored(report):
    plain = nilvo.open("text:" + str(report))
    assert nilvo.open("text:" + str(report) + "?encoding=windows-1252").values("//paragraph::") == plain.values(
        "//paragraph::")
    with pytest.raises(Exception, match="encoding"):
        nilvo.open("text:" + str(report) + "?encoding=no-such-charset")


def test_paragraph_texts_agree_with_python_hwpx(tmp_path):
    hwpx = need_module("hwpx", "python-hwpx")
    texts = ["R&D <tags> & \"quotes\"", "한글 문서를 읽습니다.", "tab\there", "  spaced   out  ", "Ünïcödé ✓"]
    document = hwpx.HwpxDocument.new()
    document.add_heading("Title", level=1)
    for text in texts:
        document.add_paragraph(text, para_pr_id_ref=0, style_id_ref=0, inherit_style=False)
    path = tmp_path / "peer.hwpx"
    document.save_to_path(path)
    # The peer reads its own file back; both sides' white space runs compared as one blank.
    peer = [" ".join(p.text.split()) for p in hwpx.HwpxDocument.open(path).paragraphs if p.text.strip()]
    d = nilvo.open("text:" + str(path))
    assert d.values("/section::title") + d.values("//paragraph::") == peer
