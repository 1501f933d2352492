#!/bin/sh
# Writes the tool-made fixtures of the tasvu: tests from notes.md (pandoc
# 2.17, the title and author from meta.yaml) and notes.docx
# (python3-docx); the other files are written by hand. Run from this
# directory.
set -e
meta="--metadata-file=meta.yaml"
from="-f markdown-auto_identifiers"

pandoc $from -s $meta notes.md -t docbook5 -o notes.docbook.xml
# The rst importer takes no footnote body on the line after its label, as
# pandoc writes it, and the HTML importer no <sup> note callout: those two
# fixtures are made without the footnote.
sed -e '/^\[\^1\]: /d' -e 's/\[\^1\]//' notes.md > plain.md
pandoc $from -s $meta plain.md -t rst -o notes.rst
pandoc $from -s $meta plain.md -t html4 -o notes.html
rm plain.md
pandoc $from -s $meta notes.md -t org -o notes.org
pandoc $from -s $meta notes.md -t fb2 -o notes.fb2
/usr/bin/python3 make_docx.py notes.docx
