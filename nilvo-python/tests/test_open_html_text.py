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
    assert d.values("/endnote::") == ["The first note.\u21a9\ufe0e", "The second note.\u21a9\ufe0e"]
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


def test_a_python_markdown_page_keeps_its_notes_as_links(tmp_path, monkeypatch):
    system = need_system_module("markdown", "python3-markdown")
    monkeypatch.chdir(tmp_path)
    script = "import sys, markdown; print(markdown.markdown(sys.stdin.read(), extensions=['footnotes', 'fenced_code']))"
    page = PAGE.replace("```{.python .language-python}", "```python")
    html = subprocess.run([system, "-c", script], input=page, capture_output=True, text=True, check=True).stdout
    (tmp_path / "page.html").write_text(html)
    d = nilvo.open("text:page.html")
    assert d.values("//section::title") == ["A page", "The code"]
    assert d.values("//verbatim::::lang") == ["python"]
    # Without note roles the references are links, the list item ids they name
    # are no anchors, and its headings carry no ids for the first link.
    assert d.nodes("//endnote") == [] and d.nodes("//footnote") == []
    assert d.values("/section/paragraph/ref::::resolved") == [False, False]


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
