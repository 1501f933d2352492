"""HTML tables, definition lists and head metadata read into the text model,
over pages written by pandoc (a standalone page with its head metadata) and
by Python-Markdown (its tables and def_list extensions)."""

import datetime
import subprocess

import pytest

import nilvo
from needs import need_system_module, need_tool

PAGE = """# Tables and terms

| Name  | Size | Note |
|-------|-----:|------|
| alpha | 3    | first |
| beta  |      | second |

Apple
:   A fruit.
:   A company.

Pear
Quince
:   Fruits with *pips*.
"""


@pytest.fixture
def pandoc_page(tmp_path, monkeypatch):
    pandoc = need_tool("pandoc", "pandoc")
    monkeypatch.chdir(tmp_path)
    (tmp_path / "page.md").write_text(PAGE)
    subprocess.run([pandoc, "-f", "markdown", "-t", "html5", "-s", "--metadata", "title=Page of tables",
                    "--metadata", "author=Ann Lee", "--metadata", "date=2024-05-01",
                    "--metadata", "keywords=tables, Terms, TABLES",
                    "-V", 'header-includes=<meta property="article:published_time" content="2024-05-01T08:30:00Z">'
                          '<link rel="canonical" href="https://example.org/pages/tables.html">',
                    "page.md", "-o", "page.html"], check=True)
    return tmp_path / "page.html"


def test_the_head_of_a_pandoc_page(pandoc_page):
    d = nilvo.open("text:page.html")
    assert d.values(".::title") == ["Page of tables"]
    assert d.values(".::author") == ["Ann Lee"]
    assert d.values(".::tags") == [["tables", "Terms"]]
    assert d.values(".::published") == [datetime.datetime(2024, 5, 1, 8, 30, tzinfo=datetime.timezone.utc)]
    # pandoc's own date meta is an entry of its own, not a published date.
    assert d.values(".::::dcterms.date") == ["2024-05-01"]
    assert d.values(".::::generator") == ["pandoc"]
    # The canonical link is the document URL.
    assert d.values(".::href") == ["https://example.org/pages/tables.html"]


def test_tables_and_definition_lists_of_a_pandoc_page(pandoc_page):
    d = nilvo.open("text:page.html")
    assert d.values("//ordered-list<tabula>/ordered-item[1]/*/*::title") == ["Name", "Size", "Note"]
    assert d.values("//ordered-list<tabula>/ordered-item/*/*::body") == ["alpha", "3", "first", "beta", "second"]
    # The empty cell keeps its column: "second" is still a note.
    assert d.values("//ordered-list<tabula>/ordered-item[2]/*/*::title") == ["Name", "Note"]
    assert d.values("//unordered-item<!cell>::title") == ["Apple"]
    assert d.values("//unordered-item<!cell>::") == ["Apple: A fruit. A company."]


def test_definition_lists_of_python_markdown(tmp_path):
    system = need_system_module("markdown", "python3-markdown")
    html = subprocess.run([system, "-c", "import sys, markdown; print(markdown.markdown(sys.stdin.read(), "
                                         "extensions=['def_list', 'tables']))"],
                          input=PAGE, capture_output=True, text=True, check=True).stdout
    d = nilvo.loads(html, "text-html")
    assert d.values("//unordered-item<!cell>::title") == ["Apple", "Pear, Quince"]
    assert d.values("//unordered-item<!cell>::body") == ["A fruit. A company.", "Fruits with pips."]
    assert d.values("//ordered-list<tabula>/ordered-item[1]/*/*::title") == ["Name", "Size", "Note"]


def test_json_ld_and_base_url_of_a_hand_written_head():
    page = """<html lang="en"><head><base href="/static/">
      <link rel="canonical" href="https://example.org/blog/post">
      <script type="application/ld+json">{"@context": "https://schema.org", "@type": "BlogPosting",
        "headline": "From JSON-LD", "datePublished": "2024-06-01", "author": {"name": "Bea", "url": "/bea"},
        "wordCount": 1200, "keywords": ["json", "ld"]}</script></head>
      <body><p><a href="img/a.png">a picture</a></p></body></html>"""
    d = nilvo.loads(page, "text-html")
    assert d.values(".::title") == ["From JSON-LD"]
    assert d.values(".::author") == ["Bea"]
    assert d.values(".::tags") == [["json", "ld"]]
    assert d.values(".::published") == [datetime.datetime(2024, 6, 1, tzinfo=datetime.timezone.utc)]
    assert d.values('.::::"schema:wordCount"') == ["1200"]
    assert d.values(".::::lang") == ["en"]
    assert d.values(".::href") == ["https://example.org/blog/post"]
    assert d.values('.::::"schema:author.url"') == ["/bea"]


def _stringify(node, out):
    if isinstance(node, dict):
        kind = node.get("t")
        if kind == "Str":
            out.append(node["c"])
        elif kind in ("Space", "SoftBreak", "LineBreak"):
            out.append(" ")
        else:
            _stringify(node.get("c"), out)
    elif isinstance(node, list):
        for item in node:
            _stringify(item, out)


def _text(blocks):
    out = []
    _stringify(blocks, out)
    return " ".join("".join(out).split())


def _pandoc_table(pandoc, html):
    """Caption, head rows and body rows (texts per cell) of pandoc's reading of the page's one table."""
    import json
    document = json.loads(subprocess.run([pandoc, "-f", "html", "-t", "json"], input=html, capture_output=True,
                                         text=True, check=True).stdout)
    (table,) = [block for block in document["blocks"] if block["t"] == "Table"]
    _attr, caption, _specs, head, bodies, foot = table["c"]
    rows = lambda listed: [[_text(cell[4]) for cell in row[1]] for row in listed]
    body = []
    for _battr, _heads, head_rows, body_rows in bodies:
        body += rows(head_rows) + rows(body_rows)
    return _text(caption[1]) or None, rows(head[1]), body + rows(foot[1])


TABLES = [
    "<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>1</td><td>x  y</td></tr></tbody></table>",
    "<table><caption>Sizes of <em>things</em></caption><tr><th>a</th><th>b</th></tr><tr><td>1</td><td>2</td></tr>"
    "<tr><td>3</td><td>4</td></tr></table>",
    "<table><tr><td>1</td><td>2</td></tr><tr><td><b>bold</b> text</td><td>4</td></tr></table>",
    "<table><thead><tr><td>k</td><td>v</td></tr></thead><tbody><tr><td>1</td><td>2</td></tr></tbody></table>",
    "<table><tbody><tr><td>1</td><td colspan='2'>wide</td></tr><tr><td>2</td><td>a</td><td>b</td></tr></tbody>"
    "<tfoot><tr><td>sum</td><td>3</td></tr></tfoot></table>",
]


@pytest.mark.parametrize("html", TABLES)
def test_tables_read_as_pandoc_reads_them(html):
    pandoc = need_tool("pandoc", "pandoc")
    caption, head, body = _pandoc_table(pandoc, html)
    d = nilvo.loads(html, "text-html")
    assert d.values("//ordered-list<tabula>::title") == ([caption] if caption else [None])
    header = head[0] if head else []
    ours = [d.values(f"//ordered-list<tabula>/ordered-item[{n}]/*/*::body") for n in range(1, len(body) + 1)]
    assert ours == [[cell for cell in row if cell] for row in body]
    if header:
        titles = d.values("//ordered-list<tabula>/ordered-item[1]/*/*::title")
        assert titles == [name for name, cell in zip(header, body[0]) if cell]
