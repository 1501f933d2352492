"""Word files written by real writers for the tests: python3-docx (Debian's,
run by the system Python) and pandoc from a small Markdown text."""

import os
import shutil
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


def _missing(why):
    import pytest

    if os.environ.get("CI") == "true":
        pytest.fail(why)
    pytest.skip(why)


def write_python_docx(path, script=PYTHON_DOCX_REPORT):
    system = shutil.which("python3", path="/usr/bin")
    if not system or subprocess.run([system, "-c", "import docx"], capture_output=True).returncode:
        _missing("python3-docx is not installed")
    subprocess.run([system, "-c", script, str(path)], check=True)


def write_pandoc_docx(path, markdown=PANDOC_NOTES):
    if shutil.which("pandoc") is None:
        _missing("pandoc is not installed")
    subprocess.run(["pandoc", "-f", "markdown", "-o", str(path)], input=markdown.encode(), check=True)
