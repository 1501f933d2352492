"""OpenDocument text files written by real writers for the tests: odfpy
(Debian's python3-odf, run by the system Python) and pandoc from a small
Markdown text; a flat copy is stitched from a package's own members."""

import re
import subprocess
import zipfile

from needs import need_system_module, need_tool

# Headings by outline level and by a style with a default outline level, a
# "Quotations" style, a numbered list style with a bulleted second level, a
# note, links, a bookmark and its reference, an index mark, spans, a table
# with a header row and the metadata.
ODFPY_ESSAY = r"""
import sys
from odf.opendocument import OpenDocumentText
from odf.style import Style, TextProperties, ParagraphProperties
from odf.text import (H, P, Span, A, List, ListItem, ListStyle, ListLevelStyleNumber, ListLevelStyleBullet,
                      Note, NoteCitation, NoteBody, BookmarkStart, BookmarkRef, AlphabeticalIndexMark)
from odf.table import Table, TableColumn, TableRow, TableCell, TableHeaderRows

doc = OpenDocumentText()
doc.meta.addElement(__import__("odf.dc", fromlist=["Title"]).Title(text="Harbour essay"))
doc.meta.addElement(__import__("odf.dc", fromlist=["Creator"]).Creator(text="Ana Lind"))
doc.meta.addElement(__import__("odf.dc", fromlist=["Description"]).Description(text="On tides."))
doc.meta.addElement(__import__("odf.meta", fromlist=["Keyword"]).Keyword(text="sea"))
doc.meta.addElement(__import__("odf.meta", fromlist=["Keyword"]).Keyword(text="tides"))

heading = Style(name="Heading", family="paragraph")
doc.styles.addElement(heading)
h1 = Style(name="Heading_20_1", displayname="Heading 1", family="paragraph", parentstylename="Heading",
           defaultoutlinelevel="1")
doc.styles.addElement(h1)
quote = Style(name="Quotations", family="paragraph")
doc.styles.addElement(quote)
mono = Style(name="Source_20_Text", displayname="Source Text", family="text")
mono.addElement(TextProperties(fontpitch="fixed", fontname="Courier"))
doc.styles.addElement(mono)
tilt = Style(name="T1", family="text")
tilt.addElement(TextProperties(fontstyle="italic"))
doc.automaticstyles.addElement(tilt)
steps = ListStyle(name="Steps")
steps.addElement(ListLevelStyleNumber(level=1, numformat="1"))
steps.addElement(ListLevelStyleBullet(level=2, bulletchar="*"))
doc.automaticstyles.addElement(steps)

body = doc.text
body.addElement(H(outlinelevel=1, stylename=h1, text="Tides"))
p = P()
p.addElement(BookmarkStart(name="start"))
p.addText("The sea rises ")
p.addElement(Span(stylename=tilt, text="twice"))
p.addText(" a day; see ")
p.addElement(A(href="https://example.org/tides", text="the tables"))
p.addText(" and ")
p.addElement(BookmarkRef(refname="start", text="the start"))
p.addText(". Run ")
p.addElement(Span(stylename=mono, text="tide --now"))
p.addText(".")
note = Note(id="ftn1", noteclass="footnote")
note.addElement(NoteCitation(text="1"))
nb = NoteBody()
nb.addElement(P(text="Measured at the harbour."))
note.addElement(nb)
p.addElement(note)
p.addElement(AlphabeticalIndexMark(stringvalue="harbour"))
body.addElement(p)
body.addElement(P(stylename=quote, text="Time and tide wait for no one."))
body.addElement(P(stylename=quote, text="Said the sailor."))
body.addElement(P(stylename=h1, text="Steps"))
outer = List(stylename=steps)
item = ListItem()
item.addElement(P(text="Watch the water."))
outer.addElement(item)
item = ListItem()
item.addElement(P(text="Write it down."))
inner = List()
sub = ListItem()
sub.addElement(P(text="In ink."))
inner.addElement(sub)
item.addElement(inner)
outer.addElement(item)
body.addElement(outer)
table = Table(name="Times")
table.addElement(TableColumn(numbercolumnsrepeated=2))
head = TableHeaderRows()
row = TableRow()
for text in ("Port", "High"):
    cell = TableCell()
    cell.addElement(P(text=text))
    row.addElement(cell)
head.addElement(row)
table.addElement(head)
for values in (("Oslo", "06:10"), ("Bergen", "07:25")):
    row = TableRow()
    for text in values:
        cell = TableCell()
        cell.addElement(P(text=text))
        row.addElement(cell)
    table.addElement(row)
body.addElement(table)
doc.save(sys.argv[1])
"""

PANDOC_ESSAY = """# Intro

See [the site](https://example.org/page).

A claim.[^1]

## Details

Text here.

[^1]: The note text.
"""


def write_odfpy_essay(path, script=ODFPY_ESSAY):
    system = need_system_module("odf", "python3-odf")
    subprocess.run([system, "-c", script, str(path)], check=True)


def write_pandoc_odt(path, markdown=PANDOC_ESSAY):
    need_tool("pandoc", "pandoc")
    subprocess.run(["pandoc", "-f", "markdown", "-t", "odt", "-o", str(path)], input=markdown.encode(), check=True)


def flat_copy(package_path, flat_path):
    """The package's meta, styles and content as one flat document."""
    with zipfile.ZipFile(package_path) as package:
        content = package.read("content.xml").decode()
        styles = package.read("styles.xml").decode()
        meta = package.read("meta.xml").decode()

    def inner(text, element):
        return re.search("<" + element + r"\b.*?</" + element + ">", text, re.S).group(0)

    head = inner(meta, "office:meta") + inner(styles, "office:styles")
    content = content.replace("office:document-content", "office:document")
    content = content.replace("<office:automatic-styles", head + "<office:automatic-styles", 1)
    with open(flat_path, "w", encoding="utf-8") as out:
        out.write(content)
