"""open and mount over document files: tables, XML, HTML, Markdown, standard
input, FIFOs and the line source, each file written into a fresh directory."""

import os
import subprocess
import sys

import pytest

import nilvo
from refusals import refusal


def test_tables_by_extension(work):
    work("data.csv", "a,b\n1,2\n")
    work("semi.csv", "a;b\n1;2\n")
    work("hint.csv", "sep=;\na;b\n1;2\n")
    work("t.tsv", "a\tb\n1\t2\n")
    work("T.TSV", "a\tb\n1\t2\n")
    work("bom.csv", b"\xef\xbb\xbfa,b\n1,2")
    for target in ["data.csv", "semi.csv?delimiter=semicolon", "hint.csv", "t.tsv", "T.TSV", "bom.csv"]:
        doc = nilvo.open(target)
        assert doc.format == "csv", target
        assert doc.values("/row::b") == ["2"], target
        assert doc.values("/row::a") == ["1"], target
    doc = nilvo.open("data.csv")
    assert doc.values(".::::encoding") == ["UTF-8"]
    assert doc.values(".::::replaced") == [0]
    assert doc.values("/row::::encoding") == [None]
    assert refusal("semi.csv") == (
        "reading semi.csv as CSV: parsing CSV: the header has no ',' but ';' throughout; say the delimiter with ?delimiter=semicolon"
    )


def test_table_options_and_what_is_no_table(work):
    work("dec.csv", "a;b\n1,5;x\n")
    work("data", "a,b\n1,2\n")
    assert nilvo.open("dec.csv?delimiter=;&decimal=comma").values("/row::a") == ["1.5"]
    assert refusal("data").startswith("reading data as JSON: parsing JSON: ")


def test_xml_files(work):
    work("d.xml", "<r><x>1</x><x>2</x></r>")
    work("doc", "  <?xml version='1.0'?><r/>")
    work("x.svg", "<svg/>")
    work("x.xhtml", "<html/>")
    work("x.fb2", "<FictionBook/>")
    work("bad.xml", "<a>")
    doc = nilvo.open("d.xml")
    assert doc.format == "xml"
    assert doc.values("/r/x::") == ["1", "2"]
    assert doc.nodes("/r/x") == ["/r/x[1]", "/r/x[2]"]  # as a loaded document names them
    for target in ["doc", "x.svg", "x.xhtml", "x.fb2"]:
        assert nilvo.open(target).format == "xml", target
    assert refusal("bad.xml") == "reading bad.xml as XML: parsing XML: unclosed element '<a>'"


def test_files_of_megabytes_read_as_their_texts(work):
    # The readers give back the bytes they have passed: a JSON lines file whose first
    # line alone passes what goes back is read again as lines; a broken file's message
    # keeps its line; tables and XML answer to their last row.
    first = '{"big": [' + ",".join("[%d]" % i for i in range(300000)) + "]}"
    work("big.jsonish", first + '\n{"small": 1}\n')
    doc = nilvo.open("big.jsonish")
    assert doc.values("/1/small::") == [1]
    assert doc.values("/0/big/299999/0::") == [299999]
    work("broken.json", "[\n" + first + ",\n" + first + ',\n{"x": tru}\n]')
    message = refusal("broken.json")
    assert message.startswith("reading broken.json as JSON: parsing JSON: ") and " at line 4 column " in message, message
    work("big.csv", "id,name\n" + "".join("%d,n%d\n" % (i, i) for i in range(200000)))
    work("big.xml", "<r>" + "".join('<x id="%d">t%d</x>' % (i, i) for i in range(200000)) + "</r>")
    assert nilvo.open("big.csv").values("/row[::id == 199999]::name") == ["n199999"]
    assert nilvo.open("big.xml").values("/r/x[::id == 199999]::") == ["t199999"]
    assert nilvo.run_file("/row[::id == 199999]::name", "big.csv") == ["n199999"]
    # JSON lines of megabytes through open, load and run_file; a failing record's message.
    records = "".join('{"id": %d, "tags": ["a", %d]}\n' % (i, i) for i in range(150000))
    work("big.jsonl", records)
    assert nilvo.open("big.jsonl").values("/149999/tags/1::") == [149999]
    assert nilvo.open("json2:big.jsonl").values("/149999::id") == [149999]
    assert nilvo.load("big.jsonl").values("/*[::id == 149999]/tags/0::") == ["a"]
    assert nilvo.run_file("/100000::id", "big.jsonl") == ["100000"]
    work("failing.jsonl", records.replace('"id": 120000,', '"id": 120000 ,,'))
    assert refusal("failing.jsonl") == "reading failing.jsonl as JSON lines: parsing JSONL: key must be a string at line 1 column 16"
    # YAML of megabytes; a fault near its end keeps its line.
    items = "".join("  - id: %d\n    tags: [a, %d]\n" % (i, i) for i in range(120000))
    work("big.yaml", "items:\n" + items)
    assert nilvo.open("big.yaml").values("/items/119999/tags/1::") == [119999]
    assert nilvo.load("big.yaml").values("/items/119999::id") == [119999]
    work("broken.yaml", "items:\n" + items + "  - id: [\n")
    assert refusal("broken.yaml") == (
        "reading broken.yaml as YAML: parsing YAML: did not find expected node content at line 240003 column 1"
    )


def test_declared_charsets_decode_their_files(work):
    work("l.xml", b'<?xml version="1.0" encoding="ISO-8859-1"?><r>\xe9</r>')
    work("l.json", b'["\xe9"]')
    work("k.htm", b'<meta charset="koi8-r"><p>\xf0\xd2\xc9\xd7\xc5\xd4</p>')
    latin = nilvo.open("l.xml")
    assert latin.values("/r::") == ["\u00e9"]
    assert latin.values(".::::encoding") == ["windows-1252"]
    forced = nilvo.open("l.xml?encoding=utf-8")
    assert forced.values("/r::") == ["\ufffd"]
    assert forced.values(".::::replaced") == [1]
    assert refusal("l.json").startswith("reading l.json: not valid UTF-8 at byte 2 ")
    koi = nilvo.open("k.htm")
    assert koi.values("//p::") == ["Привет"]
    assert koi.values(".::::encoding") == ["KOI8-R"]


def test_html_files(work):
    work("p.html", "<p>hi</p>")
    work("frag", "  <div>x</div>")
    doc = nilvo.open("p.html")
    assert doc.format == "html"
    assert doc.values("//p::") == ["hi"]
    frag = nilvo.open("frag")
    assert frag.format == "html"
    assert frag.values("//div::") == ["x"]


MARKDOWN = "# T\n\n| a |\n|---|\n| 1 |\n\n~~d~~ x[^1]\n\n<div>raw</div>\n\n[^1]: n\n"


@pytest.mark.parametrize("name", ["m.md", "N.MARKDOWN"])
def test_markdown_files(work, name):
    work(name, MARKDOWN)
    doc = nilvo.open(name)
    assert doc.format == "html"
    assert doc.values("//h1::") == ["T"]
    assert doc.values("//td::") == ["1"]
    assert doc.values("//del::") == ["d"]
    assert doc.values("//div::") == ["raw"]
    assert len(doc.nodes("//section")) == 1


def test_markdown_text():
    assert len(nilvo.loads("- [ ] t\n", "markdown").nodes("//li/input")) == 1
    assert nilvo.run("//h1::", "# x", "markdown") == ["x"]
    assert nilvo.run("//a", "see www.example.com", "markdown") == []
    deep = nilvo.loads(">" * 10000 + " x\n", "markdown")
    assert deep.values("//p::") == ["x"]


def test_mount_takes_the_document_routes(work):
    work("t.csv", "a,b\n1,2\n")
    work("d.xml", "<r><x>1</x></r>")
    work("n.md", "# h\n")
    m = nilvo.mount(["t.csv", "d.xml", "n.md"])
    assert m.values("/t/row::b") == ["2"]
    assert m.values("/d/r/x::") == ["1"]
    assert m.values("/n//h1::") == ["h"]


OPEN_STDIN = (
    "import nilvo, sys\n"
    "try:\n"
    "    d = nilvo.open('-')\n"
    "    print(d.format, d.values('/a::'))\n"
    "except ValueError as e:\n"
    "    print(e)\n"
)


@pytest.mark.parametrize(
    "data,shown",
    [
        (b'{"a": 1}', "json [1]"),
        (
            b"\xff",
            "reading standard input: not valid UTF-8 at byte 0 (no byte-order mark, no declaration); "
            "say its encoding with ?encoding=LABEL",
        ),
    ],
)
def test_standard_input(data, shown):
    done = subprocess.run([sys.executable, "-c", OPEN_STDIN], input=data, capture_output=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.decode("utf-8").strip() == shown


def test_standard_input_past_the_whole_file_bound_is_refused_unread(tmp_path):
    # Sparse: it declares one byte past 4 GiB and takes no room. The address space is
    # capped so a reader that held the bytes first fails here instead of filling memory.
    huge = tmp_path / "huge"
    with open(huge, "wb") as out:
        out.truncate((1 << 32) + 1)
    cap = "import resource; resource.setrlimit(resource.RLIMIT_AS, (1 << 31, 1 << 31))\n"
    with open(huge, "rb") as feed:
        done = subprocess.run([sys.executable, "-c", cap + OPEN_STDIN], stdin=feed, capture_output=True, timeout=120)
    assert done.stdout.decode("utf-8").strip() == "reading standard input: the input holds more than 4294967296 bytes"
    assert done.returncode == 0, done.stderr


def test_a_fifo_is_refused_at_once_even_with_a_writer_waiting(work, tmp_path):
    # A named pipe is no file: its bytes come once and its open waits on a writer.
    os.mkfifo(tmp_path / "feed")
    writer = subprocess.Popen(
        [sys.executable, "-c", "import sys; open(sys.argv[1], 'wb').write(b'{\"a\": 1}')", str(tmp_path / "feed")],
        stderr=subprocess.DEVNULL,
    )
    try:
        assert refusal("feed") == "reading feed: not a regular file"
    finally:
        writer.kill()
        writer.wait(timeout=60)


def test_a_short_file_is_never_a_database(work):
    work("tiny", '{"a": 100}')
    assert nilvo.open("tiny").values("/a::") == [100]


def test_conllu_files(work):
    work("bank.conllu", "# text = Hello world!\n1\tHello\t_\t_\t_\t_\t_\t_\t_\t_\n\n1\tBye\t_\t_\t_\t_\t_\t_\t_\t_\n")
    work("BAD.ConllUP", "1 dog\n")
    bank = nilvo.open("bank.conllu")
    assert bank.format == "text"
    assert bank.values("/sentence::") == ["Hello world!", "Bye"]
    assert bank.values("//token::") == [], "the file route reads no corpus tokens"
    assert refusal("BAD.ConllUP") == "reading BAD.ConllUP as CoNLL-U: CoNLL-U line 1: expected tab-separated columns"


def test_plain_text_files(work):
    work("notes.txt", b"\xef\xbb\xbfx")
    work("two.TXT", "a\n  b\n\n\u00a0\nc\n")
    notes = nilvo.open("notes.txt")
    assert notes.format == "text"
    assert notes.values("/paragraph::") == ["x"]
    assert notes.values(".::::encoding") == ["UTF-8"]
    assert notes.nodes("/paragraph") == ["/paragraph"]
    two = nilvo.open("two.TXT")
    assert two.values("/paragraph::") == ["a b", "c"]
    assert two.nodes("/paragraph") == ["/paragraph[1]", "/paragraph[2]"], "a text model locates by kind and place"
    assert nilvo.open("lines:notes.txt").format == "lines", "the line source keeps its prefix"


def test_the_line_source(work):
    work("t.txt", "a\r\nb\n")
    work("three.txt", "a\n\nb")
    work("cr.txt", "a\rb\r")
    work("empty.txt", "")
    work("latin.txt", b"\xe9\n")
    lines = nilvo.open("lines:t.txt")
    assert lines.format == "lines"
    assert lines.values("/line::") == ["a", "b"]
    assert lines.values(".::::encoding") == ["UTF-8"]
    three = nilvo.open("lines:three.txt")
    assert three.values("/line::") == ["a", "", "b"]
    assert len(three.nodes("/line<blank>")) == 1
    assert three.values("/line::::n") == [1, 2, 3]
    assert three.values("/line::::blank") == [False, True, False]
    assert three.values(".::::n-lines") == [3]
    assert nilvo.open("lines:cr.txt").values("/line::") == ["a\rb\r"]
    assert nilvo.open("lines:empty.txt").values("/line::") == []
    assert nilvo.open("lines:latin.txt?encoding=latin1").values("/line::") == ["\u00e9"]
    assert refusal("lines:t.txt?x=1") == 'unknown option "x=1" on t.txt \u2014 this reader takes encoding=, references='
    assert refusal("lines:").startswith("reading lines:: ")


@pytest.mark.parametrize(
    "name,data,message",
    [
        ("a.gvx", "x", "a.gvx:1:1: missing dialektos declaration on the first content line"),
        ("g", "@@@!x", "cannot resolve dialektos `x`: no local .lektos/.dia file"),
    ],
)
def test_gemsu_files_refused_by_the_library(work, name, data, message):
    work(name, data)
    assert refusal(name) == f"parsing gemsu document: {message}"
