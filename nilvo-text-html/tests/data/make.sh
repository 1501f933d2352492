#!/usr/bin/env bash
# Writes the HTML fixtures from page.md with the real tools: pandoc (its
# footnotes carry the doc-noteref and doc-endnote roles) and Python-Markdown
# (Debian's python3-markdown, run by the system Python; plain links and lists).
# Python-Markdown takes the fence's plain language word. Run from anywhere.
set -euo pipefail
cd "$(dirname "$0")"
pandoc -f markdown -t html5 page.md -o pandoc.html
sed 's/^```{.python .language-python}$/```python/' page.md |
  /usr/bin/python3 -c 'import sys, markdown; print(markdown.markdown(sys.stdin.read(), extensions=["footnotes", "fenced_code"]))' \
    > python-markdown.html
