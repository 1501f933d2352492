#!/bin/sh
# phrases.md is the Markdown source the TEI phrase tests give pandoc
# (`pandoc -f markdown -t tei -s phrases.md`) at test time; drama.xml,
# edition.xml and tokens.xml were written by hand for the tests, after the
# TEI P5 Guidelines, and are checked with `xmllint --noout`.
set -e
cd "$(dirname "$0")"
for f in drama.xml edition.xml tokens.xml; do xmllint --noout "$f"; done
pandoc -f markdown -t tei -s phrases.md
