"""open over text: for DjVu documents djvulibre-bin's programs write (their
text, annotations and bookmarks BZZ-compressed, as the tools always store them):
pages, lines, bookmark sections, built-in attributes and metadata, checked
against djvutxt's text, and the plain route pointing at the prefix."""

import pathlib
import re
import subprocess

import pytest

import nilvo
from djvu_fixture import write_djvu
from needs import need_tool
from refusals import refusal

SCAN = [
    (
        "(page 0 0 200 300 (column 0 0 200 300 (region 0 0 200 300 (para 0 0 200 300"
        ' (line 20 250 180 280 "First line") (line 20 200 180 230 "Second line")))))',
        '(metadata (title "Scan") (author "Ann") (note "one") (note "two"))',
    ),
    ("", ""),
    ('(page 0 0 200 300 (line 20 250 180 280 "Last page"))', ""),
]

# Documents for the peer check: each line's own text, unicode included.
PEER_DOCUMENTS = [
    SCAN,
    [('(page 0 0 200 300 (line 0 0 200 300 "caf\u00e9 \u00fcber \u4e2d\u6587"))', "")],
    [
        (
            "(page 0 0 200 300 (column 0 0 100 300 (region 0 0 100 300 (para 0 0 100 300"
            ' (line 0 200 100 300 "left one") (line 0 100 100 199 "left two"))))'
            " (column 101 0 200 300 (region 101 0 200 300 (para 101 0 200 300"
            ' (line 101 200 200 300 "right")))))',
            "",
        ),
        ('(page 0 0 200 300 (line 1 1 9 9 "p2"))', ""),
    ],
]


@pytest.fixture
def scan(work):
    need_tool("djvused", "djvulibre-bin")
    write_djvu("scan.djvu", SCAN)
    return "scan.djvu"


def test_a_djvu_mounts_pages_lines_and_metadata(scan):
    doc = nilvo.open("text:scan.djvu")
    assert doc.format == "text"
    assert doc.values("/page::") == ["First line\nSecond line", None, "Last page"]
    assert doc.values("/page[1]::::dpi") == [300]
    assert doc.values("/page::::page") == [1, 2, 3]
    assert doc.values("/page::::text-layer") == [True, False, True]
    assert doc.values(".::title") == ["Scan"]
    assert doc.values(".::note") == ["one"]
    assert doc.values(".::::n-pages") == [3]
    assert doc.values("//line::") == ["First line", "Second line", "Last page"]
    assert doc.values("//line::::x") == [20, 20, 20]
    assert doc.values("//paragraph/line[2]::::y") == [200]
    assert doc.values(".::") == ["First line\nSecond line\nLast page"]


def test_the_plain_route_points_at_the_prefix(scan):
    assert refusal("scan.djvu") == "scan.djvu: a DjVu reads through the text model \u2014 text:scan.djvu"


def test_a_broken_djvu_names_the_file_and_the_reason(work):
    work("cut.djvu", b"AT&TFORM\x00\x00\x01\x00DJVU")
    assert refusal("text:cut.djvu") == (
        "reading cut.djvu as DjVu: not a DjVu document: chunk FORM runs past its file (256 bytes declared, 4 left)"
    )


@pytest.mark.parametrize("pages", PEER_DOCUMENTS, ids=["scan", "unicode", "columns"])
def test_line_texts_match_djvutxt(work, pages):
    djvutxt = need_tool("djvutxt", "djvulibre-bin")
    write_djvu("peer.djvu", pages)
    printed = subprocess.run([djvutxt, "peer.djvu"], capture_output=True, check=True).stdout.decode("utf-8")
    peer = [line.strip() for line in re.split("[\n\x0b\x0c\x1d\x1f]", printed) if line.strip()]
    assert nilvo.open("text:peer.djvu").values("//line::") == peer


def test_a_single_page_from_djvused_reads_as_written(work):
    cjb2 = need_tool("cjb2", "djvulibre-bin")
    djvused = need_tool("djvused", "djvulibre-bin")
    work("blank.pbm", b"P4\n16 16\n" + bytes(32))
    work("text.sexp", '(page 0 0 16 16 (line 0 0 16 16 "squeezed"))')
    work("meta.txt", 'title\t"One page"\n')
    subprocess.run([cjb2, "blank.pbm", "raw.djvu"], check=True)
    subprocess.run([djvused, "raw.djvu", "-e", "select 1; set-txt text.sexp; set-meta meta.txt", "-s"], check=True)
    doc = nilvo.open("text:raw.djvu")
    assert doc.values("//line::") == ["squeezed"]
    assert doc.values(".::title") == ["One page"]


def test_bookmarks_become_sections_holding_their_pages(work):
    need_tool("djvused", "djvulibre-bin")
    write_djvu("marked.djvu", SCAN, outline='(bookmarks ("Intro" "#1" ("Inside" "#2")) ("End" "#p3.djvu"))')
    doc = nilvo.open("text:marked.djvu")
    assert doc.values("/section::lemma") == ["Intro", "End"]
    assert doc.values("/section[1]/section::lemma") == ["Inside"]
    assert doc.values("//section/page::::page") == [1, 2, 3]
    assert doc.values("/section[2]/page::") == ["Last page"]


def test_a_cut_text_layer_names_its_chunk(work, scan):
    data = bytearray(pathlib.Path(scan).read_bytes())
    at = data.rindex(b"TXTz")
    size = int.from_bytes(data[at + 4:at + 8], "big")
    half = size // 2
    cut = data[:at + 4] + half.to_bytes(4, "big") + data[at + 8:at + 8 + half]
    # The chunk was the file's last: the bundle and its page now end with the cut.
    for form in (4, data.rindex(b"FORM", 0, at)):
        cut[form + 4:form + 8] = (len(cut) - form - 8).to_bytes(4, "big")
    work("cut.djvu", bytes(cut))
    assert refusal("text:cut.djvu").startswith(
        "reading cut.djvu as DjVu: not a DjVu document: chunk TXTz of page 3: "
    )


def test_an_indirect_document_reads_its_pages_from_beside_its_index(work):
    djvmcvt = need_tool("djvmcvt", "djvulibre-bin")
    djvutxt = need_tool("djvutxt", "djvulibre-bin")
    write_djvu("scan.djvu", SCAN, outline='(bookmarks ("Last" "#p3.djvu"))')
    pathlib.Path("split").mkdir()
    subprocess.run([djvmcvt, "-i", "scan.djvu", "split", "index.djvu"], check=True)
    printed = subprocess.run([djvutxt, "split/index.djvu"], capture_output=True, check=True).stdout.decode("utf-8")
    doc = nilvo.open("text:split/index.djvu")
    assert doc.values("//line::") == [line.strip() for line in printed.splitlines() if line.strip()]
    assert doc.values("/section/page::::page") == [3]
    assert doc.values(".::title") == ["Scan"]
