#!/bin/sh
# phrases.md is the Markdown source the TEI phrase tests give pandoc
# (`pandoc -f markdown -t tei -s phrases.md`) at test time. drama.xml,
# edition.xml, tokens.xml, letter_header.xml, dictionary.xml and
# tei_document.xml were written
# by hand for the tests, after the TEI P5 Guidelines (performance texts,
# critical apparatus and transcription, analytic mechanisms, the header, and
# dictionaries, front matter and bibliographies), and are checked with `xmllint --noout` by the tests; their
# expected listings are the *.expected files and the tests' tables.
set -e
cd "$(dirname "$0")"
xmllint --noout drama.xml edition.xml tokens.xml letter_header.xml dictionary.xml tei_document.xml
pandoc -f markdown -t tei -s phrases.md
