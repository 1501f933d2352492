#!/usr/bin/env bash
# Writes notes.html from notes.md with pandoc (Debian 2.17), the peer the
# Markdown reader is compared with through the HTML reader. Run from anywhere.
set -euo pipefail
cd "$(dirname "$0")"
pandoc -f markdown -t html5 notes.md -o notes.html
