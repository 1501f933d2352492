#!/bin/sh
# bibtex_refs.json is hand-written CSL JSON; the BibTeX test runs pandoc's
# writer over it at test time. This prints what that test reads:
#   sh make_bibtex_refs.sh
exec pandoc -f csljson -t bibtex "$(dirname "$0")/bibtex_refs.json"
