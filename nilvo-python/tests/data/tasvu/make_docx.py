"""A small Word document for the tasvu: tests, written with python-docx."""

import sys

import docx

document = docx.Document()
document.core_properties.title = "Tide Tables"
document.core_properties.author = "Ann Author"
document.add_heading("Low Water", level=1)
document.add_paragraph("The sea went out.")
document.add_heading("Slack Water", level=2)
document.add_paragraph("Nothing moved for an hour.")
document.save(sys.argv[1])
