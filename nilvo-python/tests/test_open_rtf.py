"""RTF documents over the text: prefix: a letter pandoc writes from Markdown
(headings, footnotes, links, lists, tables, code), hand-written files for what
pandoc never writes (the information group, a code page with escaped bytes),
and plain paragraphs cross-checked against pandoc's own RTF reading."""

import subprocess
import threading

import pytest

import nilvo
from needs import need_tool

LETTER = """---
title: A Letter
---

# Greeting

Dear *friend*, this is **bold** and `code` text.[^1]

## Details

- first item
- second item

See [the docs](https://example.org/docs) for more.

| Name | Value |
|------|-------|
| a    | 1     |

Привет, мир.

[^1]: The footnote text.
"""


def _pandoc() -> str:
    return need_tool("pandoc", "pandoc")


def _pandoc_rtf(markdown: str) -> bytes:
    done = subprocess.run([_pandoc(), "-s", "-f", "markdown", "-t", "rtf"], input=markdown.encode("utf-8"),
                          capture_output=True, check=True)
    return done.stdout


def test_a_letter_pandoc_wrote(work):
    work("letter.rtf", _pandoc_rtf(LETTER))
    doc = nilvo.open("text:letter.rtf")
    assert doc.format == "text"
    assert doc.values("/section::title") == ["Greeting"]
    assert doc.values("//section::title") == ["Greeting", "Details"]
    # The note's body under the root, and its reference in the paragraph.
    assert doc.values("/footnote::") == ["The footnote text."]
    assert doc.nodes("//footnote") == ["/section/paragraph/footnote", "/footnote"]
    assert doc.values("//ref::target") == ["https://example.org/docs"]
    assert doc.values("//emphasis::") == ["friend", "bold"]
    assert doc.values("//code::") == ["code"]
    # The table's rows and cells; pandoc flags no header row, so its first row is data.
    assert doc.values("//ordered-item/unordered-list/unordered-item::") == ["Name", "Value", "a", "1"]
    paragraphs = doc.values("//paragraph::")
    assert "Dear friend, this is bold and code text." in paragraphs
    assert "Привет, мир." in paragraphs  # pandoc escapes it as \u with a fallback
    assert "\u2022 first item" in paragraphs  # pandoc writes bullets as text, no list table
    # Pandoc writes the title as a centred paragraph, not into the information group.
    assert doc.values(".::title") == [None]


def test_the_information_group_is_the_metadata(work):
    work(
        "info.rtf",
        "{\\rtf1\\ansi{\\info{\\title A Title}{\\author Ann}{\\creatim\\yr2021\\mo3\\dy7\\hr9\\min5}"
        "{\\keywords alpha; beta,ALPHA}}\\pard Body\\par}",
    )
    doc = nilvo.open("text:info.rtf")
    assert doc.values(".::title") == ["A Title"]
    assert doc.values(".::author") == ["Ann"]
    assert doc.values(".::::created") == ["2021-03-07T09:05:00"]
    assert doc.values(".::::keywords") == ["alpha; beta,ALPHA"]
    assert doc.values(".::tags") == [["alpha", "beta"]]
    assert doc.values("//paragraph::") == ["Body"]


def test_a_code_page_reads_its_bytes(work):
    # Escaped and raw bytes alike, under the declared windows-1251, whatever encoding= says.
    work("ru.rtf", b"{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2, \xec\xe8\xf0.\\par}")
    assert nilvo.open("text:ru.rtf").values("//paragraph::") == ["Привет, мир."]
    assert nilvo.open("text:ru.rtf?encoding=utf-8").values("//paragraph::") == ["Привет, мир."]
    # RTF saved under ".doc" is read as RTF.
    work("ru.doc", b"{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\par}")
    assert nilvo.open("text:ru.doc").values("//paragraph::") == ["При"]


def test_a_text_that_is_not_rtf(work):
    work("fake.rtf", "just some plain text")
    with pytest.raises(ValueError) as raised:
        nilvo.open("text:fake.rtf")
    assert str(raised.value).endswith("reading fake.rtf as RTF: not an RTF document (no `{\\rtf` header)")


def test_deep_nesting_fits_a_small_thread_stack(work):
    # Past 1,024 levels the braces are only counted; below, each level costs a
    # frame, and 1,024 of them fit well inside half a megabyte.
    work("deep.rtf", "{\\rtf1 " + "{" * 5000 + "{\\b deep}" + "}" * 5000 + " after\\par}")
    found = []
    previous = threading.stack_size(512 * 1024)
    try:
        reader = threading.Thread(target=lambda: found.append(nilvo.open("text:deep.rtf").values("//paragraph::")))
        reader.start()
        reader.join()
    finally:
        threading.stack_size(previous)
    assert found == [["deep after"]]


def test_rtf_members_of_a_text_directory(work):
    work("docs/a.rtf", "{\\rtf1 First.\\par}")
    work("docs/b.txt", "Second.")
    assert sorted(nilvo.open("text:docs").values("//paragraph::")) == ["First.", "Second."]


# Where pandoc's RTF reading is sound. Elsewhere it reads otherwise, and we keep
# ours: it reads
# escaped bytes as windows-1252 whatever "\\ansicpg" declares, drops one more
# character after a "\\u" fallback, and keeps no hyperlink result text.
PEER_INPUTS = [
    "{\\rtf1\\ansi \\u1055?\\u1088?\\u1080?\\u1074?\\u1077?\\u1090?\\par}",
    "{\\rtf1\\ansi Hello {\\b bold} world\\par}",
    "{\\rtf1\\ansi\\uc0 a\\u8364 b\\par}",
    "{\\rtf1\\ansi caf\\'e9 au lait\\par second\\par}",
    "{\\rtf1\\ansi {\\*\\unknownword hidden}shown\\par}",
    "{\\rtf1\\ansi one\\line two\\tab three\\par}",
]


@pytest.mark.parametrize("rtf", PEER_INPUTS)
def test_paragraphs_agree_with_pandoc(work, rtf):
    done = subprocess.run([_pandoc(), "-f", "rtf", "-t", "plain", "--wrap=none"], input=rtf.encode("utf-8"),
                          capture_output=True, check=True)
    theirs = [" ".join(block.split()) for block in done.stdout.decode("utf-8").split("\n\n") if block.strip()]
    work("peer.rtf", rtf)
    assert nilvo.open("text:peer.rtf").values("//paragraph::") == theirs


def test_characters_beyond_the_basic_plane_pandoc_wrote(work):
    # pandoc splits each into its UTF-16 halves, each "\uN?" with its fallback.
    rtf = _pandoc_rtf("Smile \U0001F600 end, \U0001D11E.\n")
    assert b"\\u55357?\\u56832?" in rtf
    work("smile.rtf", rtf)
    assert nilvo.open("text:smile.rtf").values("//paragraph::") == ["Smile \U0001F600 end, \U0001D11E."]


@pytest.mark.parametrize(
    "rtf,paragraphs",
    [
        # TextEdit's paragraph marks: a backslash at the line end.
        (b"{\\rtf1\\ansi one\\\ntwo\\\nthree\\par four}", ["one", "two", "three", "four"]),
        # Mac Japanese by the code page, Shift-JIS by the font's character set, both beside Latin bytes.
        (b"{\\rtf1\\mac\\ansicpg10001 \\'93\\'fa\\'96\\'7b\\par}", ["\u65e5\u672c"]),
        (b"{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset128 MS Mincho;}}"
         b"caf\\'e9 {\\f1 \\'82\\'a9\\'82\\'c8}\\par}", ["caf\u00e9 \u304b\u306a"]),
        (b"{\\rtf1\\ansi\\ansicpg874 \\'a1\\'d2\\par}", ["\u0e01\u0e32"]),
        (b"{\\rtf1\\ansi\\ansicpg1250 \\'8a\\'e8\\par}", ["\u0160\u010d"]),
    ],
)
def test_paragraph_marks_and_code_pages(work, rtf, paragraphs):
    work("t.rtf", rtf)
    assert nilvo.open("text:t.rtf").values("//paragraph::") == paragraphs
