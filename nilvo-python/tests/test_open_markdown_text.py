"""Markdown read into the text model: through the text routes, the text-markdown
and corpus-markdown formats and the composing source, and beside pandoc's
reading of the same files."""

import pathlib
import re
import shutil
import subprocess
import sys
import zipfile

import pytest

import nilvo
from needs import need_tool

DATA = pathlib.Path(__file__).resolve().parents[2] / "nilvo-text-markdown" / "tests" / "data"


@pytest.fixture
def notes(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    shutil.copy(DATA / "notes.md", tmp_path / "notes.md")
    return tmp_path / "notes.md"


def test_notes_through_the_text_route(notes):
    d = nilvo.open("text:notes.md")
    assert d.values("/section::title") == ["Notes on the tool"]
    assert d.values("//section::onym") == ["notes-on-the-tool", "usage", "usage-1"]
    assert d.values("/footnote::") == ["Any tree: JSON, XML or a directory.", "Says more."]
    # The table's note reference is a call-out in its cell.
    assert d.values("//paragraph/footnote::::resolved") == [True]
    assert d.values("//*<cell>/footnote::::resolved") == [True]
    assert d.values("//*<deixis>->*::") == d.values("/footnote::")
    assert d.values("//verbatim::::lang") == ["python", None]
    assert d.values("//verbatim::") == ["print(1)", "indented code"]
    assert d.values("//cit::target") == ["doe99", "smith04", "roe10"]
    assert d.values("//cit::locator") == ["pp. 33-35", "chap. 1", None]
    assert d.values("//ref::target") == ["#usage", "https://example.org/tool", "guide.md"]
    assert d.values("//paragraph/ref[1]->*::title") == ["Usage"]
    assert d.nodes("//unordered-item/ref") == ["/section/section[1]/unordered-list/unordered-item[1]/ref"]
    # The tight item keeps its link; the task item reads as its text; the
    # table's cells follow with their column names.
    assert d.values("//unordered-item::") == ["tight item with a link", "a task done", "option: -q",
                                              "meaning: quiet", "option: -v", "meaning: verbose"]


def test_markdown_by_extension_and_in_a_container(notes):
    shutil.copy(notes, notes.parent / "NOTES.MARKDOWN")
    assert nilvo.open("text:NOTES.MARKDOWN").values("/section::title") == ["Notes on the tool"]
    with zipfile.ZipFile("docs.zip", "w") as archive:
        archive.write("notes.md", "notes.md")
    for target in ["text:docs.zip", "text:."]:
        d = nilvo.open(target)
        assert d.values("/notes.md/section::title") == ["Notes on the tool"], target
        assert d.values("/notes.md//cit::target") == ["doe99", "smith04", "roe10"], target
    # Outside the text routes a Markdown member stays its HTML rendering.
    assert nilvo.open("docs.zip").values("/notes.md//h1::") == ["Notes on the tool"]


def test_loads_reads_markdown_as_the_text_model():
    d = nilvo.loads("# A {#top}\n\nSee [A](#top).\n", format="text-markdown")
    assert d.format == "text-markdown"
    assert d.values("//section::onym") == ["top"]
    assert d.values("//ref::::resolved") == [True]
    assert nilvo.loads("", format="text-markdown").nodes("//*") == []
    corpus = nilvo.loads("# A\n\nOne. Two.", format="corpus-markdown")
    assert corpus.format == "corpus-markdown"
    assert corpus.nodes("//paragraph/sentence") == ["/section/paragraph/sentence[1]", "/section/paragraph/sentence[2]"]


def test_the_markdown_and_the_pandoc_html_readings_agree(notes):
    pandoc = need_tool("pandoc", "pandoc")
    subprocess.run([pandoc, "-f", "markdown", "-t", "html5", "notes.md", "-o", "notes.html"], check=True)
    md, html = nilvo.open("text:notes.md"), nilvo.open("text:notes.html")
    for query in ["//section::title", "//section::onym"]:
        assert md.values(query) == html.values(query), query
    # pandoc's notes are endnotes by their role, with a back link's arrow.
    assert [n.rstrip("\u21a9\ufe0e") for n in html.values("/endnote::")] == md.values("/footnote::")
    assert md.values("//verbatim::") == html.values("//verbatim::")


HEADINGS = [
    ["Intro", "Intro", "Intro"],
    ["Intro", "Intro", "Intro 1"],
    ["Hello, World!", "1. Introduction", "2024", "2024"],
    ["\u00c4rger im B\u00fcro", "a.b_c-d", "x_y"],
    ["Top {#top}", "Top", "Other {#top}"],
    ["*Emphasis* and `code`", "A [link](u) here"],
]


@pytest.mark.parametrize("headings", HEADINGS)
def test_heading_identifiers_match_pandoc(tmp_path, headings):
    pandoc = need_tool("pandoc", "pandoc")
    text = "".join("# " + h + "\n\n" for h in headings)
    html = subprocess.run([pandoc, "-f", "markdown", "-t", "html5"], input=text, capture_output=True, text=True,
                          check=True).stdout
    assert nilvo.loads(text, format="text-markdown").values("//section::onym") == re.findall(r'<h1 id="([^"]*)"', html)


def _empty_paragraphs_in_a_child(tmp_path, script, *args):
    """What a fresh interpreter prints running `script` over 30 MiB of one-letter paragraphs (empty.md)."""
    (tmp_path / "empty.md").write_text("a\n\n" * (10 << 20))
    ran = subprocess.run([sys.executable, "-c", "import nilvo, resource, sys\n" + script, *args], cwd=tmp_path,
                         capture_output=True, text=True, timeout=300)
    assert ran.returncode == 0, (ran.returncode, ran.stderr[-2000:])
    return ran.stdout.splitlines()


def test_markdown_past_the_parsers_memory_is_refused_not_an_abort(tmp_path):
    # The parser ends the process when an allocation fails: under a 4 GiB
    # address space 30 MiB of empty paragraphs must be refused, by either road:
    # the rendering's parse holds the whole tree, the reading's one block at a
    # time, so there the model of ten million paragraphs passes the budget.
    script = (
        "resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))\n"
        "for target in sys.argv[1:]:\n"
        "    try:\n"
        "        nilvo.open(target).nodes('/*')\n"
        "        print('read')\n"
        "    except ValueError as e:\n"
        "        print(e)\n"
    )
    refusal = "Markdown input of 31457280 bytes is too large: its parse needs more than 2 GiB of memory"
    assert _empty_paragraphs_in_a_child(tmp_path, script, "empty.md", "text:empty.md") == [
        "reading empty.md as Markdown: " + refusal,
        "reading empty.md as Markdown: the document needs more than 2147483648 bytes of memory"]


def test_many_small_blocks_are_refused_before_the_budget_is_resident(tmp_path):
    # Ten million one-letter paragraphs through the gemsu road under a 1 GiB
    # budget: the lists that hold them grow by doubling, and their unused
    # storage counts too, so the refusal comes before a gigabyte is resident.
    script = (
        "def hwm():\n"
        "    return next(int(l.split()[1]) << 10 for l in open('/proc/self/status') if l.startswith('VmHWM:'))\n"
        "base = hwm()\n"
        "try:\n"
        "    nilvo.open('tasvu:empty.md?memory=1GiB').values('/* @| count')\n"
        "    print('read')\n"
        "except ValueError as e:\n"
        "    print(e)\n"
        "print(hwm() - base)\n"
    )
    refusal, grown = _empty_paragraphs_in_a_child(tmp_path, script)
    assert refusal == "importing empty.md through gemsu: the document needs more than 1073741824 bytes of memory"
    assert int(grown) < 1 << 30


def test_long_technical_markdown_written_by_pandoc_reads(tmp_path):
    # Code spans, comparisons, links and tables on most lines: the parse bound
    # is taken from such lines without refusing a long manual of them.
    pandoc = need_tool("pandoc", "pandoc")
    sections = []
    for n in range(400):
        sections.append(
            f"<h2>Part {n}</h2><p>The call <code>f&lt;T&gt;(x)</code> returns when <code>x &lt; {n}</code>; see "
            f"<a href='https://example.org/{n}'>the notes</a> and <em>why</em> a &gt; b holds.</p>"
            "<pre><code>fn main() {\n    let v: Vec&lt;u8&gt; = vec![1, 2];\n    if v.len() &gt; 1 { println!(\"{}\", v[0]); }\n}"
            "</code></pre><table><tr><th>a</th><th>b</th></tr><tr><td>1 &lt; 2</td><td><code>x|y</code></td></tr></table>"
            "<ul><li>one <strong>item</strong></li><li>another [bracketed] item</li></ul>")
    (tmp_path / "manual.html").write_text("<html><body>" + "".join(sections) + "</body></html>")
    one = subprocess.run([pandoc, "-f", "html", "-t", "gfm", str(tmp_path / "manual.html")], check=True,
                         capture_output=True, text=True).stdout
    copies = (16 << 20) // len(one.encode()) + 1
    (tmp_path / "one.md").write_text(one)
    (tmp_path / "manual.md").write_text(one * copies)
    single = nilvo.open("text:" + str(tmp_path / "one.md"))
    assert len(single.values("//section::title")) == 400
    paragraphs = single.values("//paragraph::")
    assert "The call f<T>(x) returns when x < 7; see the notes and why a > b holds." in paragraphs
    d = nilvo.open("text:" + str(tmp_path / "manual.md"))
    assert len(d.values("//section::title")) == 400 * copies
    assert d.values("//paragraph::") == paragraphs * copies
