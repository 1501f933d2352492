"""open over workbooks: xlsx and ods files written by workbook_files.py."""

import datetime
import subprocess

import pytest

import nilvo
from needs import need_system_module
from workbook_files import CachedText, Date, Error, ods_date, write_ods, write_xlsb, write_xlsx

DATA = [["name", "when"], ["ann", Date(45292)], ["bob", 45293]]
LOOKUP = [["key", "code", "row"], ["ann", 7, 3]]


@pytest.fixture
def book(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    write_xlsx("book.xlsx", [("Data", DATA), ("Lookup", LOOKUP), ("Notes", [])], hidden={"Lookup"})
    ods_data = [["name", "when"], ["ann", ods_date(45292, "2024-01-01")], ["bob", 45293]]
    write_ods("book.ods", [("Data", ods_data), ("Lookup", LOOKUP), ("Notes", [])],
              tail='<table:table-row table:number-rows-repeated="1048576"><table:table-cell/></table:table-row>')
    return tmp_path


@pytest.mark.parametrize("name, format_word, when", [
    # An instant without offset comes as a UTC datetime.
    ("book.xlsx", "xlsx", datetime.datetime(2024, 1, 1, 0, 0, tzinfo=datetime.timezone.utc)),
    # OpenDocument dates come as their ISO text.
    ("book.ods", "xlsx", "2024-01-01"),
])
def test_a_workbook_mounts_its_sheets_as_tables(book, name, format_word, when):
    d = nilvo.open(name)
    assert d.format == format_word
    assert d.nodes("/*") == ["/Data", "/Lookup", "/Notes"]
    assert d.nodes("/Data/*") == ["/Data/2", "/Data/3"]
    # A cell is read as its row's property; the cell node has no value of its own.
    assert d.values("/Data/3::name") == ["bob"]
    assert d.values("/Data/3/name::") == [None]
    assert d.nodes("/Data/3/name") == ["/Data/3/name"]
    assert d.values("/Data/2::when") == [when]
    assert d.values("/Data/3::when") == [45293]
    assert d.nodes('/Data/*[::name = "ann"]') == ["/Data/2"]
    assert d.nodes("/Notes/*") == []
    # A value match without a scope walks the whole workbook.
    assert d.nodes("/Data/2::name=>(::key)") == ["/Lookup/2"]
    # So does a reverse resolution: the rows whose ::row reads as this row's key.
    assert d.nodes("/Data/3<--(::row)") == ["/Lookup/2"]


def test_upper_case_extensions_open_through_the_fallback(book):
    (book / "BOOK.XLSX").write_bytes((book / "book.xlsx").read_bytes())
    (book / "Book.Ods").write_bytes((book / "book.ods").read_bytes())
    for name in ("BOOK.XLSX", "Book.Ods"):
        d = nilvo.open(name)
        assert d.format == "xlsx", name
        assert d.nodes("/*") == ["/Data", "/Lookup", "/Notes"], name


def test_damaged_workbooks_fail_with_the_readers_description(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "X.XLSX").write_bytes(b"PK damaged")
    (tmp_path / "x.xlsx").write_bytes(b"PK damaged")
    with pytest.raises(ValueError) as upper:
        nilvo.open("X.XLSX")
    assert str(upper.value) == "opening workbook: xlsx: Cannot detect file format"
    with pytest.raises(ValueError) as lower:
        nilvo.open("x.xlsx")
    assert str(lower.value).startswith("opening workbook: xlsx: Xlsx error: zip: ")


def test_a_broken_sheet_is_left_out_and_the_others_mount(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    write_xlsx("b.xlsx", [("Good", [["a"], [1]]), ("Bad", [])],
               raw_sheets={"Bad": f'<worksheet xmlns="x"><sheetData><row></sheetData></worksheet>'})
    d = nilvo.open("b.xlsx")
    assert d.nodes("/*") == ["/Good"]
    assert d.values("/Good/2::a") == [1]


def test_cell_values_and_header_names(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    header = ["id", " id ", None, 2024, 1.5, True, Error("#N/A")]
    row = [3.0, 3.5, "", "  x ", Error("#DIV/0!"), Date(45292.75), Date(0.5)]
    write_xlsx("c.xlsx", [("S", [header, row])], first_row=5)
    d = nilvo.open("c.xlsx")
    assert d.nodes("/S/2/*") == [f"/S/2/{name}" for name in ("id", "c2", "c3", "2024", "1.5", "true", "#N/A")]
    got = [d.values(f'/S/2::"{name}"') for name in ("id", "c2", "c3", "2024", "1.5", "true", "#N/A")]
    utc = datetime.timezone.utc
    assert got == [[3], [3.5], [""], ["  x "], ["#DIV/0!"],
                   [datetime.datetime(2024, 1, 1, 18, 0, tzinfo=utc)], [datetime.datetime(1899, 12, 30, 12, 0, tzinfo=utc)]]
    write_xlsx("1904.xlsx", [("S", [["d"], [Date(43830)]])], date1904=True)
    assert nilvo.open("1904.xlsx").values("/S/2::d") == [datetime.datetime(2024, 1, 1, tzinfo=utc)]


OPENPYXL_BOOK = """
import datetime, sys
import openpyxl
book = openpyxl.Workbook()
sheet = book.active
sheet.title = "Orders"
sheet.append(["id", "customer", "placed", "total", "paid"])
sheet.append([1, "ann", datetime.datetime(2024, 1, 1, 9, 30), 12.5, True])
sheet.append([2, "bob", datetime.date(2024, 2, 29), 7, False])
hidden = book.create_sheet("Hidden")
hidden.sheet_state = "hidden"
hidden["B3"] = "late start"
hidden["B4"] = 5
hidden["B5"] = "=1/0"
book.save(sys.argv[1])
"""


def test_an_ordinary_workbook_written_by_openpyxl(tmp_path):
    # openpyxl is the system's (Debian's), so the system Python writes the file.
    system = need_system_module("openpyxl", "python3-openpyxl")
    path = tmp_path / "orders.xlsx"
    subprocess.run([system, "-c", OPENPYXL_BOOK, str(path)], check=True)
    d = nilvo.open(str(path))
    assert d.nodes("/*") == ["/Orders", "/Hidden"]
    assert d.nodes("/Orders/*") == ["/Orders/2", "/Orders/3"]
    utc = datetime.timezone.utc
    assert d.values("/Orders/2::placed") == [datetime.datetime(2024, 1, 1, 9, 30, tzinfo=utc)]
    assert d.values("/Orders/3::placed") == [datetime.datetime(2024, 2, 29, tzinfo=utc)]
    assert d.values("/Orders/*::total") == [12.5, 7]
    assert d.values("/Orders/*::paid") == [True, False]
    assert d.nodes('/Orders/*[::customer = "bob"]') == ["/Orders/3"]
    # The hidden sheet's cells start at B3; a formula without a cached value is empty.
    assert d.nodes("/Hidden/*") == ["/Hidden/2"]
    assert d.values('/Hidden/2::"late start"') == [5]


def test_a_binary_workbook_is_found_by_the_fallback_order(tmp_path, monkeypatch):
    # The opener routes lowered xlsx to the workbook source; the reader sees
    # "XLSX", tries legacy, then xlsx, then finds the binary parts.
    monkeypatch.chdir(tmp_path)
    kinds = [["text", "real", "whole", "flag", "error", "cached", "when"],
             ["ann", 2.25, 45293, True, Error("#N/A"), CachedText("made"), Date(45292.5)],
             ["bob", -0.5, -7, False, Error("#DIV/0!"), CachedText(""), None]]
    write_xlsb("BOOK.XLSX", [("Data", DATA), ("Lookup", LOOKUP), ("Kinds", kinds), ("Cut", kinds)],
               hidden={"Lookup"}, cut_sheets={"Cut"})
    d = nilvo.open("BOOK.XLSX")
    assert d.format == "xlsx"
    # The sheet whose records end early is left out.
    assert d.nodes("/*") == ["/Data", "/Lookup", "/Kinds"]
    assert d.values("/Data/3::name") == ["bob"]
    assert d.values("/Data/2::when") == [datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc)]
    assert d.nodes("/Data/2::name=>(::key)") == ["/Lookup/2"]
    assert d.values("/Kinds/*::text") == ["ann", "bob"]
    assert d.values("/Kinds/*::real") == [2.25, -0.5]
    assert d.values("/Kinds/*::whole") == [45293, -7]
    assert d.values("/Kinds/*::flag") == [True, False]
    assert d.values("/Kinds/*::error") == ["#N/A", "#DIV/0!"]
    assert d.values("/Kinds/*::cached") == ["made", ""]
    assert d.values("/Kinds/2::when") == [datetime.datetime(2024, 1, 1, 12, tzinfo=datetime.timezone.utc)]
