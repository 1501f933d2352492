#!/bin/sh
# Writes the dictionary fixtures from the UTF-8 texts beside this script:
# words.dsl.dz, the dictionary compressed by dictzip (one gzip member with
# its chunk table), and abbrev.dsl, its included file as UTF-16LE with a
# byte-order mark (iconv), as DSL sources usually are. Run from this directory.
set -e
cp words.txt words.dsl
dictzip -f words.dsl
{ printf '\377\376'; sed 's/$/\r/' abbrev.txt | iconv -f UTF-8 -t UTF-16LE; } > abbrev.dsl
