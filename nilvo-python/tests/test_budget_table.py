"""A reading asks its memory budget for what it will hold before it reads the
file: each document kind each route takes (tasvu:, text:, lit:, corpus:, and the
bare path with the documents it grafts in a folder and in an archive), 24 MB
and 64 MB of it, read under a budget of 16 MiB and 64 MiB in a child process.
The child's resident peak grows by no more than three times the budget over an
interpreter with nilvo imported, and the run ends in a reading or in the
budget's refusal naming the file."""

from __future__ import annotations

import re
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

from needs import need_module, need_tool

# Past both budgets, read unasked; and past the small one only, read until
# what the reading makes is charged past the larger.
SIZES = {"large": 64 << 20, "small": 24 << 20}

CHILD = """
import sys
def hwm():
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) << 10
import nilvo
base = hwm()
try:
    got = nilvo.open(sys.argv[1], graft=len(sys.argv) > 3).values(sys.argv[2])
    print("read", len(got))
except Exception as error:
    print("refused", error)
print(hwm() - base)
"""


def read_in_child(folder, target: str, query: str, *more: str) -> tuple[str, str]:
    """What the child said of the target (read or refused) and its peak's growth in bytes."""
    done = subprocess.run([sys.executable, "-c", CHILD, target, query, *more], cwd=folder, capture_output=True,
                          text=True, timeout=600)
    assert done.returncode == 0, done.stderr[-2000:]
    said, peak = done.stdout.strip().rsplit("\n", 1)
    return said, peak


def repeated(size: int, head: str, unit: str, tail: str = "") -> str:
    return head + unit * (size // len(unit) + 1) + tail


OSIS_HEAD = (
    '<?xml version="1.0" encoding="UTF-8"?>\n<osis xmlns="http://www.bibletechnologies.net/2003/OSIS/namespace">'
    '<osisText osisIDWork="T"><header><work osisWork="T"><title>T</title></work></header><div type="book" osisID="John">'
)
OSIS_UNIT = '<chapter osisID="John.1"><p><verse osisID="John.1.1">In the beginning was the Word.</verse></p></chapter>\n'
OSIS_TAIL = "</div></osisText></osis>\n"

# Each kind's file name and text, written once for the whole table.
KINDS = {
    "md": ("big.md", lambda size: repeated(size, "# Title\n\n", "A paragraph of some *words* here.\n\n")),
    "html": ("big.html", lambda size: repeated(size, "<html><body>", "<p>A paragraph of <b>words</b>.</p>\n", "</body></html>")),
    "rst": ("big.rst", lambda size: repeated(size, "Title\n=====\n\n", "A paragraph of some words here.\n\n")),
    "org": ("big.org", lambda size: repeated(size, "* Title\n", "A paragraph of some words here.\n\n")),
    "djot": ("big.dj", lambda size: repeated(size, "# Title\n\n", "A paragraph of some _words_ here.\n\n")),
    "usfm": ("big.usfm", lambda size: repeated(size, "\\id JHN\n\\c 1\n\\p\n", "\\v 1 In the beginning was the Word.\n")),
    "bib": ("big.bib", lambda size: "".join("@book{k%d, title = {A title of words}}\n" % i for i in range(size // 44))),
    "dsl": ("big.dsl", lambda size: repeated(size, '#NAME "T"\n\n', "word\n\ta meaning of it\n\n")),
    "tei": (
        "big.tei.xml",
        lambda size: repeated(size, 
            '<?xml version="1.0"?>\n<TEI xmlns="http://www.tei-c.org/ns/1.0"><teiHeader><fileDesc><titleStmt>'
            "<title>T</title></titleStmt></fileDesc></teiHeader><text><body>",
            "<div><head>Act</head><p>The tide is low and the gulls come down.</p></div>\n",
            "</body></text></TEI>\n",
        ),
    ),
    "osis": ("big.osis.xml", lambda size: repeated(size, OSIS_HEAD, OSIS_UNIT, OSIS_TAIL)),
    # A bare .xml, read by the vocabulary it declares.
    "xml": ("bible.xml", lambda size: repeated(size, OSIS_HEAD, OSIS_UNIT, OSIS_TAIL)),
    "usx": (
        "big.usx",
        lambda size: repeated(size, 
            '<?xml version="1.0" encoding="utf-8"?>\n<usx version="3.0"><book code="JHN" style="id">J</book>'
            '<chapter number="1" style="c" sid="JHN 1"/>',
            '<para style="p"><verse number="1" style="v" sid="JHN 1:1"/>In the beginning.<verse eid="JHN 1:1"/></para>\n',
            '<chapter eid="JHN 1"/></usx>\n',
        ),
    ),
    "fb2": (
        "big.fb2",
        lambda size: repeated(size, 
            '<?xml version="1.0" encoding="UTF-8"?>\n<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0">'
            "<description><title-info><book-title>T</book-title></title-info></description><body>",
            "<section><title><p>Low</p></title><p>The sea went out.</p></section>\n",
            "</body></FictionBook>\n",
        ),
    ),
    "docbook": (
        "big.docbook.xml",
        lambda size: repeated(size, 
            '<?xml version="1.0"?>\n<article xmlns="http://docbook.org/ns/docbook" version="5.0"><title>T</title>',
            "<section><title>S</title><para>The sea went out.</para></section>\n",
            "</article>\n",
        ),
    ),
    "jats": (
        "big.jats.xml",
        lambda size: repeated(size, 
            '<?xml version="1.0"?>\n<article><front><article-meta><title-group><article-title>T</article-title>'
            "</title-group></article-meta></front><body>",
            "<sec><title>S</title><p>The gauges were read.</p></sec>\n",
            "</body></article>\n",
        ),
    ),
}


# The data formats the bare path reads as trees (records of a few short
# fields), and a plain text.
DATA_KINDS = {
    "json": ("big.json", lambda size: repeated(size, "[", '{"name": "a word", "n": 12, "tags": ["x", "y"]},\n', "{}]\n")),
    "yaml": ("big.yaml", lambda size: repeated(size, "", "- name: a word\n  n: 12\n  tags: [x, y]\n")),
    "toml": ("big.toml", lambda size: repeated(size, "", '[[item]]\nname = "a word"\nn = 12\ntags = ["x", "y"]\n\n')),
    "csv": ("big.csv", lambda size: repeated(size, "name,n,tag\n", "a word,12,x\n")),
    "txt": ("big.txt", lambda size: repeated(size, "", "A paragraph of some words here.\n\n")),
}


HWPX_WRITER = """
from hwpx import HwpxDocument
document = HwpxDocument.new()
document.add_paragraph("A paragraph of some words here.", para_pr_id_ref=0, style_id_ref=0, inherit_style=False)
document.save_to_path(__import__("sys").argv[1])
"""


def grown(text: str, unit: str, size: int) -> str:
    found = re.search(unit, text, re.S).group(0)
    at = text.index(found)
    return text[:at] + found * (size // len(found) + 1) + text[at + len(found) :]


def grow_member(source: Path, target: Path, member: str, unit: str, size: int) -> None:
    with zipfile.ZipFile(source) as src, zipfile.ZipFile(target, "w") as out:
        for info in src.infolist():
            data = src.read(info.filename)
            if info.filename == member:
                data = grown(data.decode("utf-8"), unit, size).encode("utf-8")
            # The EPUB's and HWPX's first member stays stored, as the format asks.
            out.writestr(info, data, info.compress_type if info.filename == "mimetype" else zipfile.ZIP_DEFLATED)


@pytest.fixture(scope="session", params=sorted(SIZES))
def documents(request, tmp_path_factory) -> Path:
    size = SIZES[request.param]
    folder = tmp_path_factory.mktemp("budget-table-" + request.param)
    for name, text in (KINDS | DATA_KINDS).values():
        (folder / name).write_text(text(size), encoding="utf-8")
    with zipfile.ZipFile(folder / "m.zip", "w", zipfile.ZIP_DEFLATED) as out:
        out.write(folder / "big.md", "doc.md")
    with zipfile.ZipFile(folder / "j.zip", "w", zipfile.ZIP_DEFLATED) as out:
        out.write(folder / "big.json", "doc.json")
    # A folder of one document of each data kind, grafted as a query reaches it.
    (folder / "docs").mkdir()
    for name in BARE_GRAFTED:
        (folder / "docs" / name).hardlink_to(folder / name)
    need_tool("pandoc", "pandoc")
    (folder / "small.md").write_text("# Title\n\nA paragraph of some *words* here.\n", encoding="utf-8")
    for small in ("small.docx", "small.odt", "small.epub", "small.rtf", "small.latex"):
        subprocess.run(["pandoc", "-s", "small.md", "--metadata", "title=T", "-o", small], cwd=folder, check=True,
                       timeout=120)
    # What pandoc wrote, its body's paragraph written again to the size.
    grow_member(folder / "small.docx", folder / "big.docx", "word/document.xml", r"<w:p>.*?</w:p>|<w:p .*?</w:p>", size)
    grow_member(folder / "small.odt", folder / "big.odt", "content.xml", r"<text:p [^>]*>A paragraph.*?</text:p>", size)
    grow_member(folder / "small.epub", folder / "big.epub", "EPUB/text/ch001.xhtml", r"<p>A paragraph.*?</p>", size)
    need_module("hwpx", "python-hwpx")
    subprocess.run([sys.executable, "-W", "ignore", "-c", HWPX_WRITER, "small.hwpx"], cwd=folder, check=True, timeout=120)
    grow_member(folder / "small.hwpx", folder / "big.hwpx", "Contents/section0.xml",
                r"<hp:p (?:(?!<hp:p ).)*?A paragraph.*?</hp:p>", size)
    for kind, unit in (("rtf", r"\{\\pard [^\n]*A paragraph.*?\\par\}\n"), ("latex", r"A paragraph.*?\n\n")):
        text = (folder / ("small." + kind)).read_text(encoding="utf-8")
        (folder / ("big." + kind)).write_text(grown(text, unit, size), encoding="utf-8")
    # A PDF of text as a man page's printing makes it, its pages unpacked so
    # that the file reaches the size; and packed, as ghostscript writes it by
    # default, a tenth of that that inflates to as much.
    need_tool("groff", "groff")
    need_tool("ps2pdf", "ghostscript")
    lines = [".TH T 1", ".SH NAME", "t", ".SH TEXT"]
    lines += ["A paragraph of some words here, set down again and again.", ".PP"] * (size // 160)
    (folder / "big.man").write_text("\n".join(lines) + "\n", encoding="utf-8")
    with open(folder / "big.ps", "wb") as out:
        subprocess.run(["groff", "-man", "-Tps", "big.man"], cwd=folder, stdout=out, check=True, timeout=600)
    subprocess.run(["ps2pdf", "-dCompressPages=false", "big.ps", "big.pdf"], cwd=folder, check=True, timeout=600)
    subprocess.run(["ps2pdf", "big.ps", "packed.pdf"], cwd=folder, check=True, timeout=600)
    return folder


# What the bare path reads of a folder's documents when grafted.
BARE_GRAFTED = ("big.json", "big.yaml", "big.toml", "big.csv", "big.md", "big.html")

# Each route and the kinds it takes; the bare path's route is "".
TARGETS = (
    [("tasvu", name) for name, _ in KINDS.values()]
    + [("tasvu", "big.docx"), ("tasvu", "m.zip/doc.md")]
    + [("text", name) for name in ("big.md", "big.html", "big.rst", "big.org", "big.dj", "big.usfm", "big.tei.xml",
                                   "bible.xml", "big.fb2", "big.docx", "big.rtf", "big.latex", "big.pdf", "packed.pdf",
                                   "big.odt", "big.epub", "big.hwpx")]
    + [("lit", name) for name in ("big.tei.xml", "big.osis.xml", "bible.xml", "big.usx", "big.usfm", "big.fb2")]
    + [
        ("corpus", name)
        for name in ("big.md", "big.html", "big.rst", "big.org", "big.usfm", "big.tei.xml", "bible.xml", "big.docx",
                     "m.zip/doc.md", "big.rtf", "big.latex")
    ]
    + [("", name) for name in ("big.json", "big.yaml", "big.toml", "big.csv", "bible.xml", "big.html", "big.md",
                               "big.txt", "m.zip", "j.zip", "docs")]
)

# A container's members are read as the query reaches them: what the refusal
# names, beside the container itself.
MEMBERS = {"m.zip": "doc.md", "j.zip": "doc.json"}


@pytest.mark.parametrize("budget", [16, 64])
@pytest.mark.parametrize("route,path", TARGETS)
def test_a_reading_stays_within_three_times_its_budget(documents, route, path, budget):
    target = f"{route}:{path}" if route else path
    # Into a container, to its documents' own nodes.
    container = path in MEMBERS or path == "docs"
    said, peak = read_in_child(documents, f"{target}?memory={budget}MiB",
                               "/*/* @| count" if container else "/* @| count", *(["graft"] if path == "docs" else []))
    # A package's members are priced by their text and events, against the same budget.
    refusals = [f"the document needs more than {budget << 20} bytes of memory",
                f"the document passes {budget << 20} bytes of text and events"]
    named = path in said or (path in MEMBERS and MEMBERS[path] in said)
    assert said.startswith("read") or (any(refusal in said for refusal in refusals) and named), said
    assert int(peak) <= 3 * (budget << 20), (said, int(peak) >> 20)


# Dense documents on the bare path, each just under what the price before
# reading lets through at its budget (the price's factor per byte beside it):
# an array of small numbers, a CSV of one-character fields. What they hold is
# many times their text, found only as their trees are built.
DENSE = {
    "json": ("dense.json", 3, "[", "1,", "1]\n"),
    "yaml": ("dense.yaml", 10, "", "- 1\n", ""),
    "toml": ("dense.toml", 11, "a = [", "1, ", "1]\n"),
    # One record of them: a header, each name held apart.
    "csv": ("dense.csv", 3, "", "a,", "a\n"),
}


@pytest.mark.parametrize("budget", [16, 64])
@pytest.mark.parametrize("kind", sorted(DENSE))
def test_a_dense_document_is_refused_as_it_builds(tmp_path, kind, budget):
    name, factor, head, unit, tail = DENSE[kind]
    size = (budget << 20) // factor - (64 << 10)
    (tmp_path / name).write_text(repeated(size - len(head) - len(tail), head, unit, tail), encoding="utf-8")
    said, peak = read_in_child(tmp_path, f"{name}?memory={budget}MiB", "/* @| count")
    refusal = f"reading {name}: the document needs more than {budget << 20} bytes of memory"
    assert said.startswith("read") or said == f"refused {refusal}", said
    assert int(peak) <= 3 * (budget << 20), (said, int(peak) >> 20)
