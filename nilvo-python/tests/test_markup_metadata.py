"""Metadata blocks and block structure of markup as the tools that write it mean them, checked
against pandoc's own reading (its JSON) of the same files: pandoc's YAML block, an HTML head,
Org keywords and reStructuredText's title and docinfo are the document's title, authors and
date on both routes and never its text; Markdown lists nest by CommonMark's rule; the header
rows LibreOffice and pandoc write are headers."""

import json
import subprocess

import pytest

import nilvo
from needs import need_system_module, need_tool

KNOTS = "# Bowline\n\nA loop that holds.\n"
ONE = {"title": "Ropes and Knots", "author": "Ann Author", "date": "2021-05-04"}
TWO = {"title": "Ropes and Knots", "author": ["Ann Author", "Bo Writer"], "date": "2021-05-04"}


def pandoc(*args, text=None):
    need_tool("pandoc", "pandoc")
    return subprocess.run(["pandoc", *args], input=text, capture_output=True, text=True, check=True).stdout


def _inline_text(inlines):
    out = []
    for node in inlines:
        if node["t"] == "Str":
            out.append(node["c"])
        elif node["t"] in ("Space", "SoftBreak"):
            out.append(" ")
        elif isinstance(node.get("c"), list):
            out.append(_inline_text([c for c in node["c"] if isinstance(c, dict)]))
    return "".join(out)


def _meta(value):
    if value["t"] == "MetaList":
        return [_meta(item) for item in value["c"]]
    if value["t"] == "MetaString":
        return value["c"]
    return _inline_text(value["c"])


def pandoc_meta(path, reader):
    """Title, authors and date as pandoc reads the file."""
    meta = json.loads(pandoc("-s", "-f", reader, "-t", "json", str(path)))["meta"]
    authors = _meta(meta["author"]) if "author" in meta else []
    if isinstance(authors, str):
        # pandoc's Org writer puts several authors on one line, "; " apart, and reads them back as one.
        authors = [name.strip() for name in authors.split(";")]
    date = meta.get("date") or meta.get("dcterms.date")
    return _meta(meta["title"]), authors, _meta(date) if date else None


DOCUTILS = """
import sys, docutils.core, docutils.nodes as n
tree = docutils.core.publish_doctree(open(sys.argv[1]).read())
print(tree.get("title"))
print(";".join(a.astext() for a in tree.traverse(n.author)))
print(";".join(d.astext() for d in tree.traverse(n.date)))
"""


def docutils_meta(path):
    """Title, authors and date as docutils reads the file (pandoc takes one of repeated Author fields)."""
    python = need_system_module("docutils", "python3-docutils")
    title, authors, date = subprocess.run([python, "-c", DOCUTILS, str(path)], capture_output=True, text=True,
                                          check=True).stdout.split("\n")[:3]
    return title, authors.split(";") if authors else [], date or None


# The file pandoc writes, its reader, the routes that read it.
WRITERS = [
    ("md", "markdown", "markdown", ["tasvu", "text"]),
    ("html", "html", "html", ["tasvu", "text"]),
    ("org", "org", "org", ["tasvu"]),
    ("rst", "rst", "rst", ["tasvu"]),
]


@pytest.mark.parametrize("suffix,writer,reader,routes", WRITERS)
@pytest.mark.parametrize("meta", [ONE, TWO], ids=["one-author", "two-authors"])
def test_a_metadata_block_is_the_documents_metadata(tmp_path, suffix, writer, reader, routes, meta):
    (tmp_path / "meta.yaml").write_text(json.dumps(meta))
    (tmp_path / "knots.md").write_text(KNOTS)
    path = tmp_path / f"knots.{suffix}"
    pandoc("-s", "--metadata-file", str(tmp_path / "meta.yaml"), str(tmp_path / "knots.md"), "-t", writer, "-o", str(path))
    title, authors, date = docutils_meta(path) if reader == "rst" else pandoc_meta(path, reader)
    assert (title, authors, date) == (meta["title"], meta["author"] if isinstance(meta["author"], list) else [meta["author"]], meta["date"])
    for route in routes:
        document = nilvo.open(f"{route}:{path}")
        assert document.values(".::title") == [title], route
        shown = document.values(".::author")
        assert (shown[0] if isinstance(shown[0], list) else shown) == authors, route
        # The block is metadata alone: the text is the heading and its paragraph.
        assert document.values("//paragraph::") == ["A loop that holds."], route
        if route == "tasvu":
            assert document.values("//section::title") == ["Bowline"]
            assert document.values(".::::date") == [date]


def test_a_yaml_block_that_is_no_mapping_stays_text(tmp_path):
    # A rule, then text: no metadata, and the words are kept on both routes.
    path = tmp_path / "rule.md"
    path.write_text("---\nplain words\n\n---\n\nafter\n")
    for route in ["tasvu", "text"]:
        document = nilvo.open(f"{route}:{path}")
        assert document.values(".::title") == [None], route
        assert "after" in " ".join(document.values("//*::")), route


def _pandoc_items(blocks, kinds=()):
    """(kind path, first words) of every list item, in order, from pandoc's JSON blocks."""
    out = []
    for block in blocks:
        if block["t"] in ("BulletList", "OrderedList"):
            kind = "unordered" if block["t"] == "BulletList" else "ordered"
            items = block["c"] if kind == "unordered" else block["c"][1]
            for item in items:
                path = kinds + (kind,)
                own = [b for b in item if b["t"] in ("Plain", "Para")]
                out.append((path, _inline_text(own[0]["c"]) if own else ""))
                out.extend(_pandoc_items(item, path))
    return out


LISTS = [
    "- x\n    - x1\n    - x2\n- y\n",
    "- x\n   - x1\n   - x2\n- y\n",
    "- x\n  - x1\n    - x1a\n  - x2\n- y\n",
    "- x\n    - x1\n        - x1a\n    - x2\n- y\n",
    "1. a\n2. b\n    1. b1\n        1. b1a\n3. c\n",
    "1. a\n2. b\n   1. b1\n      1. b1a\n3. c\n",
    "1. a\n   - a1\n     - a1a\n2. b\n",
    "- x\n\n    more of x\n\n    - x1\n- y\n",
]


@pytest.mark.parametrize("written_by", ["hand", "markdown", "commonmark"])
@pytest.mark.parametrize("source", LISTS)
def test_markdown_lists_nest_as_commonmark_reads_them(tmp_path, source, written_by):
    if written_by != "hand":
        source = pandoc("-f", "commonmark", "-t", written_by, text=source)
    path = tmp_path / "list.md"
    path.write_text(source)
    peer = _pandoc_items(json.loads(pandoc("-f", "commonmark", "-t", "json", str(path)))["blocks"])
    assert any(len(kinds) > 1 for kinds, _ in peer)
    for route in ["tasvu", "text"]:
        document = nilvo.open(f"{route}:{path}")
        for kinds in dict.fromkeys(k for k, _ in peer):
            # An item's text is its own words, then its nested items' lines.
            query = "".join(f"/{kind}-list/{kind}-item" for kind in kinds) + "::"
            expected = [words for k, words in peer if k == kinds]
            assert [text.split("\n")[0] for text in document.values(query)] == expected, (route, query, source)


def test_libreoffice_and_pandoc_header_rows_are_headers(tmp_path):
    soffice = need_tool("soffice", "libreoffice-writer")
    (tmp_path / "birds.md").write_text("| Bird | Call |\n|------|------|\n| Curlew | bubbling |\n")
    pandoc(str(tmp_path / "birds.md"), "-o", str(tmp_path / "birds.docx"))
    subprocess.run([soffice, "--headless", "--convert-to", "html", "--outdir", str(tmp_path), str(tmp_path / "birds.docx")],
                   check=True, capture_output=True, timeout=300)
    pandoc("-s", "--metadata", "title=Birds", str(tmp_path / "birds.md"), "-t", "fb2", "-o", str(tmp_path / "birds.fb2"))
    assert "<thead>" in (tmp_path / "birds.html").read_text() and "<th>" not in (tmp_path / "birds.html").read_text()
    assert "<th " in (tmp_path / "birds.fb2").read_text()
    expected = ["Bird: Curlew", "Call: bubbling"]
    assert nilvo.open(f"text:{tmp_path / 'birds.html'}").values("//unordered-item::") == expected
    for name in ["birds.html", "birds.fb2"]:
        assert nilvo.open(f"tasvu:{tmp_path / name}").values("//unordered-item::") == expected, name


def test_pandocs_latex_link_targets_are_no_text(tmp_path):
    source = "# Harbour log\n\nThe tide.\n\n## Second watch\n\nMore water.\n"
    path = tmp_path / "log.tex"
    path.write_text(pandoc("-s", "-f", "markdown", "-t", "latex", text=source))
    assert "\\hypertarget{harbour-log}" in path.read_text()
    document = nilvo.open(f"text:{path}")
    peer = []
    pending = json.loads(pandoc("-f", "latex", "-t", "json", str(path)))["blocks"]
    while pending:  # pandoc reads each target as a division around its heading
        block = pending.pop(0)
        if block["t"] == "Div":
            pending[:0] = block["c"][1]
        else:
            peer.append(block)
    assert document.values("//section::title") == [_inline_text(b["c"][2]) for b in peer if b["t"] == "Header"]
    assert document.values("//paragraph::") == [_inline_text(b["c"]) for b in peer if b["t"] == "Para"]
