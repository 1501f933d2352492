"""HTML read into the text model: through the text routes, the text-html and
corpus-html formats and the composing source, over pages written by pandoc
and by Python-Markdown."""

import subprocess
import zipfile

import pytest

import nilvo
from needs import need_system_module, need_tool

PAGE = """# A page

An opening paragraph with a [link to the code](#the-code) and a note.[^first]

## The code

```{.python .language-python}
def greet(name):
    return "hello " + name
```

> A quotation.

3. third
4. fourth

Another paragraph[^second].

[^first]: The first note.
[^second]: The second note.
"""


@pytest.fixture
def pandoc_page(tmp_path, monkeypatch):
    need_tool("pandoc", "pandoc")
    monkeypatch.chdir(tmp_path)
    (tmp_path / "page.md").write_text(PAGE)
    subprocess.run(["pandoc", "-f", "markdown", "-t", "html5", "page.md", "-o", "page.html"], check=True)
    return tmp_path / "page.html"


def test_a_pandoc_page_through_the_text_route(pandoc_page):
    d = nilvo.open("text:page.html")
    assert d.values("/section::title") == ["A page"]
    assert d.values("//section::title") == ["A page", "The code"]
    # pandoc's notes are endnotes by their role, each reference resolved to its note.
    assert d.values("/endnote::") == ["The first note.", "The second note."]  # no back-link glyph
    assert d.values("//paragraph/endnote::::resolved") == [True, True]
    assert d.values("//paragraph/endnote->*::") == d.values("/endnote::")
    assert d.values("//verbatim::::lang") == ["python"]
    assert d.values("//verbatim::") == ['def greet(name):\n    return "hello " + name']
    assert d.nodes("//section//ref->*") == ["/section/section"]


def test_html_by_extension_and_by_its_first_character(pandoc_page):
    text = pandoc_page.read_bytes()
    (pandoc_page.parent / "PAGE.HTM").write_bytes(text)
    (pandoc_page.parent / "page").write_bytes(b"\n  " + text)
    for target in ["text:PAGE.HTM", "text:page"]:
        assert nilvo.open(target).values("//section::title") == ["A page", "The code"], target


def test_a_python_markdown_page_has_its_notes_by_their_classes(tmp_path, monkeypatch):
    system = need_system_module("markdown", "python3-markdown")
    monkeypatch.chdir(tmp_path)
    script = "import sys, markdown; print(markdown.markdown(sys.stdin.read(), extensions=['footnotes', 'fenced_code']))"
    page = PAGE.replace("```{.python .language-python}", "```python")
    html = subprocess.run([system, "-c", script], input=page, capture_output=True, text=True, check=True).stdout
    (tmp_path / "page.html").write_text(html)
    d = nilvo.open("text:page.html")
    assert d.values("//section::title") == ["A page", "The code"]
    assert d.values("//verbatim::::lang") == ["python"]
    # Without note roles its classes tell the calls (footnote-ref) and the notes' list
    # (in a div of class footnote): each call resolved, no number or back-link in the words.
    assert d.values("//endnote<note>::") == ["The first note.", "The second note."]
    assert d.values("//paragraph/endnote<deixis>::::resolved") == [True, True]
    assert d.values("//paragraph::")[0] == "An opening paragraph with a link to the code and a note."
    # Its headings carry no ids for the first link.
    assert d.values("/section/paragraph/ref::::resolved") == [False]


def test_loads_reads_html_as_the_text_model():
    d = nilvo.loads("<p>a <a href='#x'>b</a></p><h2 id='x'>X</h2>", format="text-html")
    assert d.format == "text-html"
    assert d.values("//paragraph::") == ["a b"]
    assert d.values("//ref::::resolved") == [True]
    assert d.nodes("//ref->*") == ["/section"]
    empty = nilvo.loads("<nav>only a menu</nav>", format="text-html")
    assert empty.nodes("//*") == []


def test_corpus_html_gives_sentences_and_tokens():
    d = nilvo.loads("<h1>T</h1><p>One sentence. Another one.</p>", format="corpus-html")
    assert d.format == "corpus-html"
    assert d.nodes("//paragraph/sentence") == ["/section/paragraph/sentence[1]", "/section/paragraph/sentence[2]"]
    assert d.values("//paragraph/sentence[2]/token::") == ["Another", "one", "."]


def test_html_members_graft_as_text_models(work):
    work("pages/p.html", "<h1>T</h1><p>x <a epub:type='noteref' href='#n'>1</a></p><aside epub:type='footnote' id='n'>N</aside>")
    with zipfile.ZipFile("pages.zip", "w") as archive:
        archive.write("pages/p.html", "p.html")
    for target in ["text:pages.zip", "text:pages"]:
        d = nilvo.open(target)
        assert d.values("/p.html/section::title") == ["T"], target
        assert d.values("/p.html//paragraph/footnote::::resolved") == [True], target
    # Outside the text routes an HTML member stays its element tree.
    assert nilvo.open("pages.zip").nodes("/p.html/*") == ["/p.html/html"]


# Pages whose asides and figures the reader once lost or let swallow what
# follows them: docutils writes admonitions, topics and sidebars as asides,
# pandoc a lone image as a figure whose caption only screen readers skip, and
# sites an aside or a figure headed by a heading of its own.
RST_PAGE = """Intro
=====

Before the sidebar.

.. sidebar:: Side title
   :subtitle: Side subtitle

   Words in the sidebar.

.. topic:: Topic title

   Words in the topic.

.. note:: A noted word.

After the sidebar.

Later
-----

Last words.
"""

FIGURE_MARKDOWN = "# Intro\n\nBefore the chart.\n\n![A chart of sales](chart.png)\n\nAfter the chart.\n\n## Later\n\nLast words.\n"

SITE_CHROME = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Field notes</title></head>
<body>
<header><a href="/">Home</a></header>
<nav aria-label="Main"><ul><li><a href="/">Home</a></li><li><a href="/blog/">Blog</a></li></ul></nav>
<main>{}</main>
<footer><p>Copyright 2026</p></footer>
</body></html>
"""

SITE_ARTICLE = """<article>
<h1>Field notes</h1>
<p>The first day was dry.</p>
<aside class="callout">
<h2>Packing list</h2>
<p>Water, a map and a hat.</p>
</aside>
<p>The second day brought rain.</p>
<figure>
<h3>Rainfall by day</h3>
<img src="rain.png" alt="">
<figcaption>Measured at the camp.</figcaption>
</figure>
<p>The third day was clear.</p>
<h2>Sources</h2>
<p>Our own gauge.</p>
</article>"""


def _write_page(kind, tmp_path):
    """The page, and what pandoc reads of it as its text: the page less its menus and banners."""
    if kind == "rst2html5":
        (tmp_path / "page.rst").write_text(RST_PAGE)
        subprocess.run([need_tool("rst2html5", "python3-docutils"), "page.rst", "page.html"], cwd=tmp_path,
                       check=True, capture_output=True)
        return (tmp_path / "page.html").read_text(), None
    if kind == "pandoc":
        (tmp_path / "page.md").write_text(FIGURE_MARKDOWN)
        subprocess.run([need_tool("pandoc", "pandoc"), "-s", "-t", "html5",
                        "page.md", "-o", "page.html"], cwd=tmp_path, check=True, capture_output=True)
        return (tmp_path / "page.html").read_text(), None
    return SITE_CHROME.format(SITE_ARTICLE), SITE_ARTICLE


@pytest.mark.parametrize("kind, outer, after", [
    ("rst2html5", "Intro", ["Before the sidebar.", "Side title", "Side subtitle", "Words in the sidebar.",
                            "Topic title", "Words in the topic.", "Note", "A noted word.", "After the sidebar."]),
    ("pandoc", "Intro", ["Before the chart.", "A chart of sales", "After the chart."]),
    ("site", "Field notes", ["The first day was dry.", "The second day brought rain.", "The third day was clear."]),
])
def test_asides_and_figures_keep_their_words_where_pandoc_reads_them(tmp_path, monkeypatch, kind, outer, after):
    from peer_words import share

    need_tool("pandoc", "pandoc")
    monkeypatch.chdir(tmp_path)
    page, content = _write_page(kind, tmp_path)
    (tmp_path / "page.html").write_text(page)
    peer = subprocess.run(["pandoc", "-f", "html", "-t", "plain", "--wrap=none"], input=content or page,
                          capture_output=True, text=True, check=True).stdout
    d = nilvo.open("text:page.html")
    # Every word pandoc reads, in its order (pandoc drops a figure's heading, which is kept).
    assert share("\n".join(d.values("/*::text")), peer) == 1.0
    # What follows an aside or a figure stays in the section around it.
    assert d.values("/section::title")[0] == outer
    assert d.values("/section[1]/paragraph::") == after


def test_a_heading_in_an_aside_or_figure_is_a_section_of_it(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "page.html").write_text(SITE_CHROME.format(SITE_ARTICLE))
    d = nilvo.open("text:page.html")
    assert d.values("/section/blockquote/section::title") == ["Packing list", "Rainfall by day"]
    assert d.values("/section/blockquote/section/paragraph::") == ["Water, a map and a hat.", "Measured at the camp."]
    assert d.values("/section/section::title") == ["Sources"]
