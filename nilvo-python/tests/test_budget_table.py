"""A reading asks its memory budget for what it will hold before it reads the
file: each document kind each route takes (tasvu:, text:, lit:, corpus:), 24 MB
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

from needs import need_tool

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
    got = nilvo.open(sys.argv[1]).values(sys.argv[2])
    print("read", len(got))
except Exception as error:
    print("refused", error)
print(hwm() - base)
"""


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


@pytest.fixture(scope="session", params=sorted(SIZES))
def documents(request, tmp_path_factory) -> Path:
    size = SIZES[request.param]
    folder = tmp_path_factory.mktemp("budget-table-" + request.param)
    for name, text in KINDS.values():
        (folder / name).write_text(text(size), encoding="utf-8")
    with zipfile.ZipFile(folder / "m.zip", "w", zipfile.ZIP_DEFLATED) as out:
        out.write(folder / "big.md", "doc.md")
    need_tool("pandoc", "pandoc")
    (folder / "small.md").write_text("A paragraph.\n", encoding="utf-8")
    subprocess.run(["pandoc", "small.md", "-o", "small.docx"], cwd=folder, check=True, timeout=120)
    # The package pandoc wrote, its body's paragraph written again to the size.
    with zipfile.ZipFile(folder / "small.docx") as src, zipfile.ZipFile(folder / "big.docx", "w") as out:
        for info in src.infolist():
            data = src.read(info.filename)
            if info.filename == "word/document.xml":
                text = data.decode("utf-8")
                para = re.search(r"<w:p>.*?</w:p>|<w:p .*?</w:p>", text, re.S).group(0)
                at = text.index(para)
                data = (text[:at] + para * (size // len(para) + 1) + text[at + len(para) :]).encode("utf-8")
            out.writestr(info, data, zipfile.ZIP_DEFLATED)
    return folder


# Each route and the kinds it takes.
TARGETS = (
    [("tasvu", name) for name, _ in KINDS.values()]
    + [("tasvu", "big.docx"), ("tasvu", "m.zip/doc.md")]
    + [("text", name) for name in ("big.md", "big.html", "big.rst", "big.org", "big.dj", "big.usfm", "big.tei.xml",
                                   "bible.xml", "big.fb2", "big.docx")]
    + [("lit", name) for name in ("big.tei.xml", "big.osis.xml", "bible.xml", "big.usx", "big.usfm", "big.fb2")]
    + [
        ("corpus", name)
        for name in ("big.md", "big.html", "big.rst", "big.org", "big.usfm", "big.tei.xml", "bible.xml", "big.docx",
                     "m.zip/doc.md")
    ]
)


@pytest.mark.parametrize("budget", [16, 64])
@pytest.mark.parametrize("route,path", TARGETS)
def test_a_reading_stays_within_three_times_its_budget(documents, route, path, budget):
    done = subprocess.run(
        [sys.executable, "-c", CHILD, f"{route}:{path}?memory={budget}MiB", "/* @| count"],
        cwd=documents,
        capture_output=True,
        text=True,
        timeout=600,
    )
    assert done.returncode == 0, done.stderr[-2000:]
    said, peak = done.stdout.strip().rsplit("\n", 1)
    # A package's members are priced by their text and events, against the same budget.
    refusals = [f"the document needs more than {budget << 20} bytes of memory",
                f"the document passes {budget << 20} bytes of text and events"]
    assert said.startswith("read") or (any(refusal in said for refusal in refusals) and path in said), said
    assert int(peak) <= 3 * (budget << 20), (said, int(peak) >> 20)
