"""A PDF opened as the tree of its objects: reportlab's file read end to end,
any letter case of the extension, and the refusal of a file that is no PDF."""

import pathlib
import shutil

import pytest

import nilvo

REPORT = pathlib.Path(__file__).parent / "cases" / "data" / "report.pdf"


@pytest.fixture
def pdf_dir(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    shutil.copy(REPORT, tmp_path / "report.pdf")
    shutil.copy(REPORT, tmp_path / "REPORT.PDF")
    return tmp_path


@pytest.mark.parametrize("name", ["report.pdf", "REPORT.PDF"])
def test_a_pdf_reads_as_its_objects(pdf_dir, name):
    doc = nilvo.open(name)
    assert doc.nodes("/objects/Page") == ["/objects/Page(3 0)", "/objects/Page(4 0)"]
    assert doc.values("/trailer->Root::Type") == ["Catalog"]
    assert doc.values("/objects/Font::BaseFont") == ["Helvetica"]
    assert doc.values("/trailer->Info::Title") == ["Quarterly report"]
    assert doc.nodes("/objects/Page[::id = '3 0']/MediaBox/item") == ["/objects/Page(3 0)/MediaBox/item"] * 4
    # The outline entries point at their pages; the pages know who points at them.
    assert doc.values("/objects/Page<-Dest::Title") == ["Section 1", "Section 2"]


def test_a_text_file_named_pdf_is_refused_with_the_readers_text(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "x.pdf").write_text("plain text\n", encoding="utf-8")
    with pytest.raises(ValueError) as caught:
        nilvo.open("x.pdf")
    assert str(caught.value).startswith("reading x.pdf as PDF: not a PDF: ")
