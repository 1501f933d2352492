#!/bin/sh
# Writes the DSL byte files of the import tests from the UTF-8 texts beside
# this script with glibc's iconv: the dictionary as UTF-16LE with its mark,
# as Windows-1251 (its header names Cyrillic) and as UTF-8 with a mark; the
# abbreviations as UTF-16LE with its mark. The UTF-16 files end their lines
# with CR LF, as the dictionary program writes them.
#
#   sh make_fixtures.sh [OUTPUT_DIRECTORY]   (default: beside this script)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$(mkdir -p "${1:-$here}" && cd "${1:-$here}" && pwd)
cd "$here"
{ printf '\377\376'; sed 's/$/\r/' dictionary.txt | iconv -f UTF-8 -t UTF-16LE; } > "$out/dictionary.utf16le.dsl"
iconv -f UTF-8 -t CP1251 dictionary.txt > "$out/dictionary.cp1251.dsl"
{ printf '\357\273\277'; cat dictionary.txt; } > "$out/dictionary.utf8bom.dsl"
{ printf '\377\376'; sed 's/$/\r/' abbrev.txt | iconv -f UTF-8 -t UTF-16LE; } > "$out/abbrev.dsl"
