"""open over legacy workbooks (.xls) written by Debian's xlwt through the system Python."""

import datetime
import subprocess

import pytest

import nilvo
from needs import need_system_module

XLWT_BOOK = """
import datetime, sys
import xlwt
book = xlwt.Workbook()
day = xlwt.easyxf(num_format_str="yyyy-mm-dd")
data = book.add_sheet("Data")
for col, text in enumerate(["name", "when"]):
    data.write(0, col, text)
data.write(1, 0, "ann")
data.write(1, 1, datetime.date(2024, 1, 1), day)
data.write(2, 0, "bob")
data.write(2, 1, 45293)
lookup = book.add_sheet("Lookup")
lookup.visibility = 1
for col, text in enumerate(["key", "code", "row"]):
    lookup.write(0, col, text)
lookup.write(1, 0, "ann")
lookup.write(1, 1, 7)
lookup.write(1, 2, 3)
book.add_sheet("Notes")
book.save(sys.argv[1])

kinds = xlwt.Workbook(encoding="utf-8")
sheet = kinds.add_sheet("Kinds")
header = ["text", "long", "whole", "cents", "flag", "error", "day"]
for col, text in enumerate(header):
    sheet.write(0, col, text)
# By code: xlwt's names miss some and give "#VALUE!" the code of "#NUM!".
codes = [0x07, 0x2A, 0x1D, 0x00, 0x24, 0x17, 0x0F]
for row, code in enumerate(codes, start=1):
    sheet.write(row, 0, "Grüße, мир, 日本")
    # Long enough that the shared strings continue over several records.
    sheet.write(row, 1, "ж" * (5000 + row))
    sheet.write(row, 2, 40 + row)
    sheet.write(row, 3, row + 0.25)
    sheet.write(row, 4, row % 2 == 1)
    sheet.row(row).set_cell_error(5, code)
    sheet.write(row, 6, datetime.datetime(2024, 2, 29, 12, 0), xlwt.easyxf(num_format_str="dd/mm/yyyy hh:mm"))
kinds.save(sys.argv[2])
"""


@pytest.fixture
def books(tmp_path, monkeypatch):
    system = need_system_module("xlwt", "python3-xlwt")
    monkeypatch.chdir(tmp_path)
    subprocess.run([system, "-c", XLWT_BOOK, "book.xls", "kinds.xls"], check=True)
    return tmp_path


@pytest.mark.parametrize("name", ["book.xls", "BOOK.XLS"])
def test_a_legacy_workbook_mounts_like_xlsx(books, name):
    if name != "book.xls":
        (books / name).write_bytes((books / "book.xls").read_bytes())
    d = nilvo.open(name)
    assert d.format == "xlsx"
    assert d.nodes("/*") == ["/Data", "/Lookup", "/Notes"]
    assert d.nodes("/Data/*") == ["/Data/2", "/Data/3"]
    assert d.values("/Data/3::name") == ["bob"]
    assert d.values("/Data/2::when") == [datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc)]
    assert d.values("/Data/3::when") == [45293]
    assert d.nodes("/Notes/*") == []
    assert d.nodes("/Data/2::name=>(::key)") == ["/Lookup/2"]
    assert d.values("/Lookup/2::code") == [7]


def test_the_cell_kinds_of_a_legacy_workbook(books):
    d = nilvo.open("kinds.xls")
    assert d.values("/Kinds/*::text") == ["Grüße, мир, 日本"] * 7
    assert d.values("/Kinds/*::long") == ["ж" * (5000 + row) for row in range(1, 8)]
    assert d.values("/Kinds/*::whole") == [41, 42, 43, 44, 45, 46, 47]
    assert d.values("/Kinds/*::cents") == [1.25, 2.25, 3.25, 4.25, 5.25, 6.25, 7.25]
    assert d.values("/Kinds/*::flag") == [True, False, True, False, True, False, True]
    assert d.values("/Kinds/*::error") == ["#DIV/0!", "#N/A", "#NAME?", "#NULL!", "#NUM!", "#REF!", "#VALUE!"]
    assert d.values("/Kinds/2::day") == [datetime.datetime(2024, 2, 29, 12, 0, tzinfo=datetime.timezone.utc)]


def test_legacy_files_that_cannot_be_read(books):
    (books / "X.XLS").write_text("just a text file")
    with pytest.raises(ValueError) as text:
        nilvo.open("X.XLS")
    assert str(text.value) == "opening workbook: xlsx: Cannot detect file format"
    # Cut inside the directory's sectors.
    (books / "cut.xls").write_bytes((books / "book.xls").read_bytes()[:1500])
    with pytest.raises(ValueError) as cut:
        nilvo.open("cut.xls")
    assert str(cut.value).startswith("opening workbook: xlsx: Xls error: ")
