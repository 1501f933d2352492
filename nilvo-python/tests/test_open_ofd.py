"""open over text: for OFD packages (hand-written parts zipped by zipfile, see
ofd_fixture): pages, lines, built-in attributes, metadata, outline sections and
the package's failures."""

import zipfile

import pytest

import nilvo
from ofd_fixture import outline_entry, page, text_object, write_invoice, write_ofd


def test_an_ofd_mounts_pages_lines_and_metadata(work):
    write_invoice("invoice.ofd")
    doc = nilvo.open("text:invoice.ofd")
    assert doc.format == "text"
    assert doc.values("/page::") == ["Invoice 2024-17\nTotal: 42.00 EUR", "Thank you & goodbye"]
    assert doc.values("/page[1]/line::::page") == [1, 1]
    assert doc.values("/page::::width") == [210.0, 210.0]
    assert doc.values("//line::::baseline") == [25.0, 45.0, 25.0]
    assert doc.values("/page[1]/line[2]::::x") == [20.0]
    assert doc.values("/page[1]/line[2]::::width") == [80.0]
    assert doc.values(".::title") == ["Invoice"]
    assert doc.values(".::Producer") == ["Hand 1.0"]
    assert doc.values(".::keywords") == ["bill; 2024"]
    assert doc.values(".::::n-pages") == [2]


def test_an_outlined_ofd_is_read_by_sections(work):
    pages = [
        page(text_object("0 10 50 8", "Preface") + text_object("0 100 50 8", "Chapter one")),
        page(text_object("0 10 50 8", "More of one") + text_object("0 60 50 8", "Deeper")),
        page(text_object("0 10 50 8", "Chapter two")),
    ]
    outline = (
        outline_entry("One", "p0", 100, outline_entry("One.a", "p1", 50))
        + outline_entry("Two", "p2")
    )
    write_ofd("book.ofd", pages, "<ofd:Title>Book</ofd:Title>", outline)
    doc = nilvo.open("text:book.ofd")
    assert doc.values("/section::lemma") == ["One", "Two"]
    assert doc.values("/line::") == ["Preface"]
    assert doc.values("/section[1]/line::") == ["Chapter one", "More of one"]
    assert doc.values("/section[1]/section::::level") == [2]
    assert doc.values("/section[1]::") == ["Chapter one\nMore of one\nDeeper"]
    assert doc.values("/page::") == []


@pytest.mark.parametrize(
    "members, message",
    [
        ({"other.xml": "<a/>"}, "no OFD.xml entry"),
        ({"OFD.xml": "<ofd:OFD><ofd:DocBody/></ofd:OFD>"}, "OFD.xml names no DocRoot"),
        (
            {"OFD.xml": "<OFD><DocBody><DocRoot>/Doc_0/Document.xml</DocRoot></DocBody></OFD>"},
            "DocRoot Doc_0/Document.xml is not in the package",
        ),
    ],
)
def test_a_broken_package_names_what_is_missing(work, members, message):
    with zipfile.ZipFile("x.ofd", "w") as z:
        for name, data in members.items():
            z.writestr(name, data)
    with pytest.raises(ValueError) as raised:
        nilvo.open("text:x.ofd")
    assert str(raised.value) == "reading x.ofd as OFD: not an OFD package: " + message
