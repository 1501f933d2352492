"""HWPX files for the tests: written by python-hwpx (PyPI, in the test
environment) run in a Python given by the caller, and hand-made OWPML parts
zipped by zipfile for what the writer does not make on demand."""

import subprocess

# Headings by the outline styles, body paragraphs on the plain style, a bullet
# list and a numbered one starting at 3, a table with a header row, a footnote,
# a hyperlink, a bookmark, a tracked deletion and the package metadata.
PYTHON_HWPX_REPORT = r"""
import sys
import warnings

warnings.simplefilter("ignore")
from hwpx import HwpxDocument

document = HwpxDocument.new()
document.add_heading("Quarterly report", level=1)


def plain(text):
    return document.add_paragraph(text, para_pr_id_ref=0, style_id_ref=0, inherit_style=False)


sales = plain("Sales grew in every region.")
document.notes.add_footnote("Figures are unaudited.", paragraph=sales)
plain("Apples")
plain("Pears")
document.set_list_format(paragraph_indexes=[3, 4], kind="bullet", level=1)
plain("Plan")
plain("Review")
document.set_list_format(paragraph_indexes=[5, 6], kind="number", level=1, start=3)
table = document.add_table(3, 2)
for row, cells in enumerate([["Region", "Total"], ["North", "12"], ["South", "9"]]):
    for column, text in enumerate(cells):
        table.set_cell_text(row, column, text)
for column in range(2):
    table.cell(0, column).element.set("header", "1")
link = plain("See ")
document.refs.add_hyperlink("https://example.com/q3", "the figures", paragraph=link)
document.refs.add_bookmark("figures", paragraph=link)
edited = plain("Kept text removed words.")
document.tracking.delete(edited, match=" removed words")
document.add_heading("Outlook", level=1)
plain("More to come.")
document.package.set_document_metadata(title="Q3 report", creator="Kim Minji", subject="Sales",
                                       keyword="sales; regions, sales", created_date="2026-09-30T09:00:00Z")
document.save_to_path(sys.argv[1])
"""


# A rectangle holding text, and a group whose text box and nested group's text
# box hold more, between two body paragraphs.
PYTHON_HWPX_DRAWINGS = r"""
import sys
import warnings

warnings.simplefilter("ignore")
from hwpx import HwpxDocument
from hwpx.oxml.container import ContainerMember

document = HwpxDocument.new()
document.add_paragraph("Before the shapes.", para_pr_id_ref=0, style_id_ref=0, inherit_style=False)
rect = document.shapes.add_rectangle(14400, 7200)
rect.set_draw_text("Text in a rectangle.")
document.shapes.add_container([
    ContainerMember.text_box(0, 0, 7200, 3600, "Boxed in a group."),
    ContainerMember.group(0, 4000, [ContainerMember.text_box(0, 0, 7200, 3600, "Nested deeper.")]),
])
document.add_paragraph("After the shapes.", para_pr_id_ref=0, style_id_ref=0, inherit_style=False)
document.save_to_path(sys.argv[1])
"""


def write_python_hwpx(python, path, script=PYTHON_HWPX_REPORT):
    """Runs the writer's script in `python`, which must import hwpx."""
    subprocess.run([python, "-c", script, str(path)], check=True)


SECTION_HEAD = '<?xml version="1.0" encoding="UTF-8"?><hs:sec xmlns:hs="s" xmlns:hp="p">'


def section(body):
    return SECTION_HEAD + body + "</hs:sec>"


def paragraph(inner, style="0"):
    return f'<hp:p paraPrIDRef="{style}"><hp:run>{inner}</hp:run></hp:p>'


def note(element, text):
    return f"<hp:ctrl><hp:{element}><hp:subList>{paragraph('<hp:t>' + text + '</hp:t>')}</hp:subList></hp:{element}></hp:ctrl>"


def hand_made_package(sections, metadata=""):
    """Members of a package whose sections are the given texts, in order."""
    items = "".join(f'<opf:item id="s{i}" href="Contents/section{i}.xml"/>' for i in range(len(sections)))
    members = {
        "mimetype": "application/hwp+zip",
        "META-INF/container.xml": '<ocf:container xmlns:ocf="c"><ocf:rootfiles><ocf:rootfile '
        'full-path="Contents/content.hpf" media-type="application/hwpml-package+xml"/></ocf:rootfiles></ocf:container>',
        "Contents/content.hpf": f'<opf:package xmlns:opf="o"><opf:metadata>{metadata}</opf:metadata>'
        f"<opf:manifest>{items}</opf:manifest></opf:package>",
    }
    for i, text in enumerate(sections):
        members[f"Contents/section{i}.xml"] = text
    return members
