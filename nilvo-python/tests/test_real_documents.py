"""Real public documents (cases/data/real; sources and licences in its README) read
as text: the root's blocks hold at least 0.9 of the peer's words in order
(peer_words.py), the peer run here where it is a tool; where the peer reads
the file wrong, the text the file itself declares."""

import pathlib
import subprocess

import pytest

import nilvo
from needs import need_tool
from peer_words import (hwpx_text, module_text, page_less_chrome, page_section, pandoc_text, pdftotext_text, share,
                        word97_text)

REAL = pathlib.Path(__file__).resolve().parent / "cases" / "data" / "real"


def text_of(path):
    return module_text(nilvo.open("text:" + str(path)))


def test_three_columns_read_one_after_another():
    # A page of three columns whose lines stand at heights of their own.
    # pdftotext reads the middle column's lower half before its middle (its
    # blocks' order), so the peer is pdftotext on each column's strip of the
    # page, above the footer, one strip after another.
    pdftotext = need_tool("pdftotext", "poppler-utils")
    path = REAL / "pdf" / "pdfminer-pr-00530-ml-lines.pdf"
    strips = [(0, 218), (218, 177), (395, 217)]
    peer = "\n".join(subprocess.run([pdftotext, "-enc", "UTF-8", "-x", str(x), "-y", "0", "-W", str(w), "-H", "765",
                                     str(path), "-"], capture_output=True, check=True, text=True).stdout
                      for x, w in strips)
    assert share(text_of(path), peer) >= 0.97


def test_a_maps_turned_and_curved_labels_keep_their_words():
    # Each label's glyphs are shown one by one along a baseline turned a
    # little (or a lot, or curving): each label is one line, not a line a
    # letter. A map's labels stand in no reading order: the peer's words are
    # counted in any order.
    pdftotext = need_tool("pdftotext", "poppler-utils")
    path = REAL / "pdf" / "pdfminer-issue-1008-inline-ascii85-cut.pdf"
    doc = nilvo.open("text:" + str(path))
    lines = doc.values("//line::")
    assert {"Lac Breton", "Carte 25b - Zones inondables", "SAINT-SAUVEUR", "Prévost"} <= set(lines)
    assert share(module_text(doc), pdftotext_text(path, pdftotext), ordered=False) >= 0.95


@pytest.mark.parametrize("name", [
    # Its CJK font's ToUnicode map gives code points with the CID operators
    # (begincidrange, a decimal code point per range).
    "pdfminer-issue_566_test_2.pdf",
])
def test_pdf_holds_pdftotexts_words(name):
    pdftotext = need_tool("pdftotext", "poppler-utils")
    path = REAL / "pdf" / name
    peer = pdftotext_text(path, pdftotext)
    assert share(text_of(path), peer) >= 0.9, (text_of(path), peer)


def test_rtf_reads_by_the_code_page_its_font_names():
    # pandoc reads these three as the document's \ansicpg1252 (or \mac) bytes;
    # the text is the hex bytes decoded by the font's own code page: \fcharset128
    # (Shift-JIS), \fcharset78 (Mac Japanese) and \cpg65001 (UTF-8, which wins
    # over the same font's \fcharset128).
    cases = {
        "rtfparserkit-testJapaneseJisEncoding.rtf": b"\x92\x86\x9a\xa0".decode("cp932"),
        "rtfparserkit-test10001Encoding.rtf":
            b"\x82\xa8\x93\xc7\x82\xdd\x82\xad\x82\xbe\x82\xb3\x82\xa2".decode("cp932"),
        "rtfparserkit-testJapaneseUtf8Encoding.rtf": b"\xe4\xb8\xad\xe5\x9c\x8b".decode("utf-8"),
    }
    assert {name: text_of(REAL / "rtf" / name) for name in cases} == cases


@pytest.mark.parametrize("name", [
    # A rectangle's caption ("그림" and its number) beside its text box.
    "hwpxlib-SimpleRectangle.hwpx",
])
def test_hwpx_holds_its_text_elements(name):
    path = REAL / "hwpx" / name
    assert share(text_of(path), hwpx_text(path)) >= 0.9, (text_of(path), hwpx_text(path))


@pytest.mark.parametrize("name", [
    # A Word 6 file saved whole: its text one run of 8-bit characters.
    "poi-57843.doc",
    # A comment beside a footnote and an endnote: an aside between them.
    "poi-footnote.doc",
])
def test_word_holds_antiwords_words(name):
    antiword = need_tool("antiword", "antiword")
    catdoc = need_tool("catdoc", "catdoc")
    path = REAL / "doc" / name
    peer = word97_text(path, antiword, catdoc)
    assert share(text_of(path), peer) >= 0.9, (text_of(path), peer)


def test_a_fast_saved_word_6_file_is_refused_by_name(tmp_path):
    # The same file with its FIB's fComplex bit set: its text would stand in
    # pieces this reader does not read, so it says so instead of reading bytes.
    data = bytearray((REAL / "doc" / "poi-57843.doc").read_bytes())
    fib = next(at for at in range(512, len(data), 64) if data[at:at + 2] == b"\xdc\xa5")
    data[fib + 10] |= 0x04
    (tmp_path / "fast.doc").write_bytes(bytes(data))
    with pytest.raises(ValueError) as raised:
        nilvo.open("text:" + str(tmp_path / "fast.doc"))
    assert str(raised.value).endswith("fast.doc: as Word 97: a fast-saved Word 6/95 document: only one saved whole is read")


def test_html_indented_passages_keep_their_words(tmp_path):
    # Wikipedia indents its proofs with <dl><dd> and no term: each passage is
    # text of the page. The peer is pandoc on the page less its chrome, over
    # the page's "Properties" section.
    pandoc = need_tool("pandoc", "pandoc")
    path = tmp_path / "properties.html"
    path.write_bytes(page_section((REAL / "html" / "readability-wikipedia-3.html").read_bytes(), "Properties"))
    peer = pandoc_text(path, "html", pandoc, source=page_less_chrome(path.read_bytes()))
    assert share(text_of(path), peer) >= 0.9
