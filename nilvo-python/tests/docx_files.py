"""Word files written by real writers for the tests: python3-docx (Debian's,
run by the system Python) and pandoc from a small Markdown text."""

import subprocess

# Headings get their outline level on the paragraph itself (python-docx's
# element API), the way a level reads without the styles part.
PYTHON_DOCX_REPORT = r"""
import sys
from docx import Document
from docx.oxml import OxmlElement
from docx.oxml.ns import qn

def outlined(paragraph, level):
    element = OxmlElement("w:outlineLvl")
    element.set(qn("w:val"), str(level))
    paragraph._p.get_or_add_pPr().append(element)

document = Document()
outlined(document.add_heading("Quarterly report", 1), 0)
paragraph = document.add_paragraph("Sales rose ")
paragraph.add_run("in spring.").bold = True
document.add_paragraph("Costs   fell.")
outlined(document.add_heading("Outlook", 1), 0)
document.add_paragraph("More to come.")
document.save(sys.argv[1])
"""

# Built-in heading styles and one based on "Heading 2", two quotation
# paragraphs, bullet and numbered paragraphs (their numbering written on the
# paragraph, as Word does when numbering is applied), a table with a repeated
# header row and the core properties.
# A paragraph's own numbering, for the python-docx scripts (needs OxmlElement and qn).
PYTHON_DOCX_NUMBERED = r'''
def numbered(paragraph, num_id, level=0):
    numbering = OxmlElement("w:numPr")
    for name, value in (("w:ilvl", level), ("w:numId", num_id)):
        element = OxmlElement(name)
        element.set(qn("w:val"), str(value))
        numbering.append(element)
    paragraph._p.get_or_add_pPr().append(numbering)
'''

PYTHON_DOCX_STYLED = r"""
import datetime
import sys
from docx import Document
from docx.enum.style import WD_STYLE_TYPE
from docx.oxml import OxmlElement
from docx.oxml.ns import qn


document = Document()
custom = document.styles.add_style("Sub Topic", WD_STYLE_TYPE.PARAGRAPH)
custom.base_style = document.styles["Heading 2"]
document.add_heading("Overview", 1)
document.add_paragraph("Plain words.")
document.add_heading("Scope", 2)
document.add_paragraph("Custom level", style="Sub Topic")
document.add_paragraph("To be or not to be.", style="Quote")
document.add_paragraph("That is the question.", style="Intense Quote")
document.add_paragraph("After the quote.")
for text in ("apples", "pears"):
    numbered(document.add_paragraph(text, style="List Bullet"), 1)
for text in ("first step", "second step"):
    numbered(document.add_paragraph(text, style="List Number"), 5)
document.add_heading("Figures", 1)
table = document.add_table(rows=3, cols=2)
for row, texts in zip(table.rows, (("Name", "Qty"), ("bolts", "12"), ("nuts", "30"))):
    for cell, text in zip(row.cells, texts):
        cell.text = text
table.rows[0]._tr.get_or_add_trPr().append(OxmlElement("w:tblHeader"))
core = document.core_properties
core.title = "Styled sample"
core.author = "Ann Author"
core.subject = "Samples"
core.keywords = "alpha; beta, Alpha"
core.category = "Testing"
core.language = "en-GB"
core.comments = "Written for the reader's tests."
core.created = datetime.datetime(2021, 3, 4, 5, 6, 7)
if len(sys.argv) > 2:
    paragraph = document.add_paragraph("As shown ")
    field = OxmlElement("w:fldSimple")
    field.set(qn("w:instr"), " CITATION Smi20 \\p 7 \\l 1033 ")
    run = OxmlElement("w:r")
    shown = OxmlElement("w:t")
    shown.text = "(Smith, 2020)"
    run.append(shown)
    field.append(run)
    paragraph._p.append(field)
document.save(sys.argv[1])
""".replace("from docx.oxml.ns import qn\n", "from docx.oxml.ns import qn\n" + PYTHON_DOCX_NUMBERED, 1)

BIBLIOGRAPHY_NAMESPACE = "http://schemas.openxmlformats.org/officeDocument/2006/bibliography"

# No writer at hand makes bibliography parts, so these two members are written by hand.
BIBLIOGRAPHY_SOURCES = f"""<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<b:Sources xmlns:b="{BIBLIOGRAPHY_NAMESPACE}" SelectedStyle="" StyleName="">
<b:Source><b:Tag>Smi20</b:Tag><b:SourceType>Book</b:SourceType>
<b:Author><b:Author><b:NameList><b:Person><b:Last>Smith</b:Last><b:First>Jane</b:First></b:Person>
</b:NameList></b:Author></b:Author><b:Title>Gardens &amp; Walls</b:Title><b:Year>2020</b:Year>
<b:City>Leeds</b:City></b:Source>
</b:Sources>"""

BIBLIOGRAPHY_PROPERTIES = f"""<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<ds:datastoreItem ds:itemID="{{6A1B2C3D-0000-4000-8000-000000000001}}"
 xmlns:ds="http://schemas.openxmlformats.org/officeDocument/2006/customXml">
<ds:schemaRefs><ds:schemaRef ds:uri="{BIBLIOGRAPHY_NAMESPACE}"/></ds:schemaRefs></ds:datastoreItem>"""

PANDOC_NOTES = """# Intro

See [the site](https://example.org/page) and [below](#details).

A claim.[^1] Another.[^2]

- first item
- second item

## Details {#details}

Text here.

[^1]: The note text.

[^2]: A second note.
"""


def write_python_docx(path, script=PYTHON_DOCX_REPORT, *args):
    from needs import need_system_module  # imported here: data/make.py runs without pytest

    system = need_system_module("docx", "python3-docx")
    subprocess.run([system, "-c", script, str(path), *args], check=True)


def write_styled_docx(path, cited=False):
    """The styled document; `cited` adds a CITATION field and the sources it cites."""
    write_python_docx(path, PYTHON_DOCX_STYLED, *(["cited"] if cited else []))
    if cited:
        import zipfile

        with zipfile.ZipFile(path, "a", zipfile.ZIP_DEFLATED) as archive:
            archive.writestr("customXml/item9.xml", BIBLIOGRAPHY_SOURCES)
            archive.writestr("customXml/itemProps9.xml", BIBLIOGRAPHY_PROPERTIES)


def write_pandoc_docx(path, markdown=PANDOC_NOTES):
    from needs import need_tool

    need_tool("pandoc", "pandoc")
    subprocess.run(["pandoc", "-f", "markdown", "-o", str(path)], input=markdown.encode(), check=True)


def move_main_part(source, path, main="text/main.xml"):
    """The package of `source` with its main part (and that part's relationships)
    under another name, the package relationship and the content types naming it,
    as a package may place it: readers find the main part through _rels/.rels."""
    import posixpath
    import zipfile

    folder, name = posixpath.split(main)
    with zipfile.ZipFile(source) as old, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as new:
        for info in old.infolist():
            data = old.read(info.filename)
            target = info.filename
            if info.filename == "word/document.xml":
                target = main
            elif info.filename == "word/_rels/document.xml.rels":
                target = posixpath.join(folder, "_rels", name + ".rels")
                # Its targets are relative to the part: the parts left in word/ are one folder over.
                data = data.replace(b'Target="', b'Target="../word/').replace(b'Target="../word/http', b'Target="http')
            elif info.filename == "_rels/.rels":
                data = data.replace(b'Target="word/document.xml"', f'Target="/{main}"'.encode())
            elif info.filename == "[Content_Types].xml":
                data = data.replace(b'PartName="/word/document.xml"', f'PartName="/{main}"'.encode())
            new.writestr(target, data)
