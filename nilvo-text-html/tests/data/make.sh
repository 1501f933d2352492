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
# Tables and definition lists: pandoc's pipe table and definition list as a
# standalone page with its head metadata (author, dcterms.date, keywords, title,
# and a published time through the header-includes variable); Python-Markdown's tables and
# def_list extensions (several terms for one description).
pandoc -f markdown -t html5 -s --metadata title="Page of tables" --metadata author="Ann Lee" \
  --metadata date=2024-05-01 --metadata keywords="tables, terms" \
  -V header-includes='<meta property="article:published_time" content="2024-05-01T08:30:00Z" />' \
  tables.md -o pandoc-tables.html
/usr/bin/python3 -c 'import sys, markdown; print(markdown.markdown(sys.stdin.read(), extensions=["def_list", "tables"]))' \
  < tables.md > python-markdown-tables.html
