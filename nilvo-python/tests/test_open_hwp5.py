"""HWP 5 documents through the text route: compound files built by hand after
the published format (hwp5_fixture.py), since no tool writes them."""

import pytest

import nilvo
from hwp5_fixture import hwp5_report
from needs import need_tool


@pytest.fixture(scope="module")
def report(tmp_path_factory):
    path = tmp_path_factory.mktemp("hwp") / "report.hwp"
    path.write_bytes(hwp5_report())
    return path


def test_a_compressed_report(report):
    d = nilvo.open("text:" + str(report))
    assert d.values("/section::title") == ["Quarterly report", "Outlook"]
    assert d.values("//paragraph::") == ["Sales grew in every region.", "See the figures.", "More to come.",
                                         "Figures are unaudited.", "An endnote."]
    assert d.values("//unordered-item<!cell>::") == ["Apples", "Pears"]
    assert d.values("//ordered-list<tabula>/ordered-item/*/*::title") == ["Region", "Total"]
    assert d.values("//ordered-list<tabula>/ordered-item/*/*::body") == ["North", "12"]
    # Notes numbered across the sections, each linked from its anchor.
    assert d.values("/footnote::") == ["Figures are unaudited."]
    assert d.values("/endnote::") == ["An endnote."]
    assert d.values("//paragraph/footnote::::resolved") == [True]
    assert d.values("//paragraph/endnote::::resolved") == [True]
    assert d.values("//ref::target") == ["https://example.com/q3"]
    assert d.values("//ref::") == ["the figures"]
    assert d.values("//anchor::onym") == ["figures"]


def test_the_summary_metadata(report):
    d = nilvo.open("text:" + str(report))
    assert d.values(".::title") == ["Q3 report"]
    assert d.values(".::author") == ["Kim Minji"]
    assert d.values(".::tags") == [["sales", "regions"]]


def test_a_distribution_document_reads_its_view_text_not_its_cover_notice(tmp_path):
    need_tool("openssl", "openssl")
    shown = tmp_path / "shown.hwp"
    shown.write_bytes(hwp5_report(distribution=True))
    d = nilvo.open("text:" + str(shown))
    assert d.values("/section::title") == ["Quarterly report", "Outlook"]
    assert d.values("//paragraph::") == ["Sales grew in every region.", "See the figures.", "More to come.",
                                         "Figures are unaudited.", "An endnote."]


def test_a_protected_document_fails_and_a_plain_file_is_text(tmp_path):
    protected = tmp_path / "locked.hwp"
    protected.write_bytes(hwp5_report(protected=True))
    with pytest.raises(Exception, match=r"as Hangul Word Processor 5: the document is encrypted "
                                        r"\(a password is needed\)$"):
        nilvo.open("text:" + str(protected))
    plain = tmp_path / "notes.hwp"
    plain.write_text("Just a line.\n\nAnother one.\n")
    assert nilvo.open("text:" + str(plain)).values("//paragraph::") == ["Just a line.", "Another one."]
