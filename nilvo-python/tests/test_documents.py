"""Documents from text and files: typed values, one value, records, node locators, formats."""

import datetime
import inspect
import os
import pathlib

import pytest

import nilvo

DOC = '{"users": [{"name": "ann", "age": 31}, {"name": "bob", "age": 17}]}'


@pytest.fixture
def d():
    return nilvo.loads(DOC, "json")


# (method, query, expected result)
RESULTS = [
    ("values", "/users/*::age", [31, 17]),
    ("values", "/users/*", ["/users/0", "/users/1"]),
    ("values", "/users/*[::age > 99]", []),
    ("value", "/users/*[::age < 18]::name", "bob"),
    ("value", "/users/*[::age > 99]::name", None),
    ("value", "/users/*[::age > 18]", "/users/0"),
    ("records", "/users/* | %(::name; ::age)", [{"name": "ann", "age": 31}, {"name": "bob", "age": 17}]),
    ("records", "/users/*[::age > 99]::name", []),
    ("nodes", "/users/*", ["/users/0", "/users/1"]),
    ("nodes", "/users/0/name", ["/users/0/name"]),
]


@pytest.mark.parametrize("method,query,expected", RESULTS)
def test_document_results(d, method, query, expected):
    assert getattr(d, method)(query) == expected
    # Nothing of one call survives into the next.
    assert getattr(d, method)(query=query) == expected


def test_values_of_a_node_result_equal_its_nodes(d):
    assert d.values("/users/*") == d.nodes("/users/*")


# (method, query, exception, message)
REFUSALS = [
    ("value", "/users/*::name", ValueError, "query returned 2 values; use values() for streams"),
    ("records", "/users/*", TypeError, "records() expects record results; the query returned nodes"),
    ("records", "/users/*[::age > 99]", TypeError, "records() expects record results; the query returned nodes"),
    ("records", "/users/*::name", TypeError, "records() expects record results (rec(...)); got ann"),
    ("nodes", "/users/*::name", TypeError, "nodes() expects a node result; the query projected values (use values())"),
    ("nodes", "/users/*[::age > 99]::name", TypeError,
     "nodes() expects a node result; the query projected values (use values())"),
]


@pytest.mark.parametrize("method,query,kind,message", REFUSALS)
def test_document_refusals(d, method, query, kind, message):
    with pytest.raises(kind) as caught:
        getattr(d, method)(query)
    assert type(caught.value) is kind
    assert str(caught.value) == message
    assert d.values("/users/*::name") == ["ann", "bob"], "the document stays usable"


def test_records_refuses_a_null_result_by_its_empty_display():
    d = nilvo.loads('{"users": [{"name": "ann"}, {"nick": "x"}]}', "json")
    with pytest.raises(TypeError) as caught:
        d.records("/users/*::nick")
    assert str(caught.value) == "records() expects record results (rec(...)); got "


def test_a_query_error_is_a_value_error_with_its_display(d):
    with pytest.raises(ValueError) as caught:
        d.values("((")
    assert str(caught.value).startswith(("lex error: ", "parse error: "))


@pytest.mark.parametrize("budget", [None, "", "nodes=5"])
def test_a_budget_that_passes_changes_nothing(d, budget):
    assert d.values("/users/*", budget=budget) == ["/users/0", "/users/1"]
    assert d.nodes("/users/*", budget) == ["/users/0", "/users/1"]


@pytest.mark.parametrize("query", ["/users/*", "(("])
def test_the_budget_is_read_before_the_query(d, query):
    with pytest.raises(ValueError) as caught:
        d.values(query, budget="nodes=")
    assert str(caught.value) == "budget nodes: a count is needed; got ''"


def test_a_plan_past_the_budget_is_refused(d):
    for method in ("values", "value", "records", "nodes"):
        with pytest.raises(ValueError) as caught:
            getattr(d, method)("/users/*", budget="nodes=1")
        assert str(caught.value) == "refused: the plan reaches at least 2 nodes; the budget allows 1"


def test_budget_must_be_text(d):
    with pytest.raises(TypeError):
        d.values("/users/*", budget=5)


def test_repr_and_format(d):
    assert repr(d) == "<nilvo.Document format='json'>"
    assert d.format == "json"
    assert nilvo.loads(DOC, "ndjson").format == "ndjson"


# (text, format, method, query, expected)
FORMAT_RESULTS = [
    ("a: 1\n", "yaml", "values", "/a::", [1]),
    ("t = 2024-05-12T10:30:00+02:00\n", "toml", "values", "/t::", ["2024-05-12T10:30:00+02:00"]),
    ('{"a":1}\n\n{"a":2}\n', "jsonl", "nodes", "/*", ["/0", "/1"]),
    ('{"a":1}\n{"a":2}\n', "ndjson", "values", "/*::a", [1, 2]),
    ('{"a": {"b": 1}}', "json2", "values", "/a::b", [1]),
    ('{"a": {"b": 1}}', "json2", "nodes", "/*", ["/a"]),
    ("<a><b/><b/><c/></a>", "xml", "nodes", "/a/*", ["/a/b[1]", "/a/b[2]", "/a/c"]),
    ("a,b\n1,x\n2,y\n", "csv", "values", "/row::b", ["x", "y"]),
    ("a\tb\n1\tx\n", "tsv", "nodes", "/row", ["/row[1]"]),
    ("<p>x</p><p>y</p>", "html", "nodes", "//p", ["/html/body/p[1]", "/html/body/p[2]"]),
    ("# x", "markdown", "values", "//h1::", ["x"]),
    ("- [ ] t\n", "markdown", "nodes", "//li/input", ["/html/body/ul/li/input"]),
    ("a\r\nb\n\n\nc", "text", "values", "/paragraph::", ["a b", "c"]),
    ("a\r\nb\n\n\nc", "text", "nodes", "/paragraph", ["/paragraph[1]", "/paragraph[2]"]),
    ("", "text", "nodes", "/*", []),
    ("One. Two.\n\nThree.", "corpus", "values", "/paragraph[1]/sentence[2]::", ["Two."]),
    ("In 1999 we left.", "corpus", "values", "//token<number>::", ["1999"]),
    ("One. Two.", "text", "nodes", "//sentence", []),
]


@pytest.mark.parametrize("text,fmt,method,query,expected", FORMAT_RESULTS)
def test_formats(text, fmt, method, query, expected):
    document = nilvo.loads(text, fmt)
    assert document.format == fmt
    assert getattr(document, method)(query) == expected


# (text, format, message)
FORMAT_ERRORS = [
    ("", "json", "parsing JSON: EOF while parsing a value at line 1 column 0"),
    ("1\n2\nx\n", "jsonl", "parsing JSONL: expected value at line 1 column 1"),
    (DOC, "JSON", "unknown format: JSON"),
    (DOC, "json ", "unknown format: json "),
    (DOC, "", "unknown format: "),
    ("1 dog\n", "conllu", "reading CoNLL-U: CoNLL-U line 1: expected tab-separated columns"),
    ("# c\n\n1\tx\n4294967296\ty\n", "corpus-conllu", "reading CoNLL-U: CoNLL-U line 4: malformed token id 4294967296"),
]


@pytest.mark.parametrize("text,fmt,message", FORMAT_ERRORS)
def test_format_errors(text, fmt, message):
    for call in (lambda: nilvo.loads(text, fmt), lambda: nilvo.run("/", text, fmt)):
        with pytest.raises(ValueError) as caught:
            call()
        assert str(caught.value) == message


@pytest.mark.parametrize("text,fmt,prefix", [
    ("key: [1\n", "yaml", "parsing YAML: "),
    ("a = \n", "toml", "parsing TOML: "),
    ("<a>", "xml", "parsing XML: "),
    ("a,b\n1,2,3\n", "csv", "parsing CSV: "),
    ("a\tb\n1\t2\t3\n", "tsv", "parsing CSV: "),
])
def test_reader_failures_carry_their_prefix(text, fmt, prefix):
    with pytest.raises(ValueError) as caught:
        nilvo.loads(text, fmt)
    assert str(caught.value).startswith(prefix)
    assert len(str(caught.value)) > len(prefix)


@pytest.fixture
def workdir(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "fleet.json").write_text(DOC, encoding="utf-8")
    (tmp_path / "data.NDJSON").write_text('{"a":1}\n', encoding="utf-8")
    (tmp_path / "notes.yml").write_text("a: [1, 2]\n", encoding="utf-8")
    (tmp_path / "notes.txt").write_bytes(b"one\r\ntwo\n\nthree\n")
    return tmp_path


def test_files_infer_their_format(workdir):
    assert nilvo.load("data.NDJSON").format == "jsonl"
    assert nilvo.load(pathlib.Path("notes.yml")).values("/a/*::") == [1, 2]
    assert nilvo.load("fleet.json", format=None).format == "json"
    assert nilvo.load("fleet.json", "json2").format == "json2", "a given format is kept as given"
    assert nilvo.run_file("/users/*::name", "fleet.json") == ["ann", "bob"]
    assert nilvo.run_file("/users/*", pathlib.Path("fleet.json")) == ["/users/0", "/users/1"]
    notes = nilvo.load("notes.txt")
    assert notes.format == "text"
    assert notes.values("/paragraph::") == ["one two", "three"]
    assert nilvo.run_file("/paragraph", "notes.txt") == ["/paragraph[1]", "/paragraph[2]"]


@pytest.mark.parametrize("path", ["Makefile", "archive.", ".bashrc", "main.rs", "dir/", "", "a.conllu"])
def test_no_inferable_format_is_refused_before_any_file_io(workdir, path):
    for call in (lambda: nilvo.load(path), lambda: nilvo.run_file("/", path)):
        with pytest.raises(ValueError) as caught:
            call()
        assert str(caught.value) == f"cannot infer format from extension: {path}"


def test_io_failures_raise_their_os_error(workdir):
    with pytest.raises(FileNotFoundError):
        nilvo.load("missing.json")
    with pytest.raises(FileNotFoundError):
        nilvo.run_file("/", "missing.json")
    with pytest.raises(FileNotFoundError):
        nilvo.load("Makefile", format="json")
    os.mkdir("folder.json")
    with pytest.raises(IsADirectoryError):
        nilvo.load("folder.json")


def test_a_file_that_is_not_utf8(workdir):
    (workdir / "bad.json").write_bytes(b'{"a": "\xff"}')
    with pytest.raises(OSError) as caught:
        nilvo.load("bad.json")
    assert str(caught.value) == "bad.json: not valid UTF-8 at byte 7"


@pytest.mark.parametrize("codec", ["utf-16-le", "utf-16-be", "utf-32-le", "utf-32-be"])
def test_a_file_marked_utf16_or_utf32_loads_as_open_reads_it(workdir, codec):
    text = "name: caf\u00e9 \U0001f30a\nports: [80, 443]\n"
    (workdir / "wide.yaml").write_bytes("\ufeff".encode(codec) + text.encode(codec))
    loaded, opened = nilvo.load("wide.yaml"), nilvo.open("wide.yaml")
    assert loaded.values("/name::") == opened.values("/name::") == ["caf\u00e9 \U0001f30a"]
    assert loaded.values("/ports/*::") == opened.values("/ports/*::") == [80, 443]
    assert nilvo.run_file("/ports/* @| count", "wide.yaml") == ["2"]


def test_reader_errors_from_files_are_value_errors_naming_the_file(workdir):
    (workdir / "broken.json").write_text("", encoding="utf-8")
    with pytest.raises(ValueError) as caught:
        nilvo.load("broken.json")
    assert str(caught.value) == "reading broken.json as JSON: parsing JSON: EOF while parsing a value at line 1 column 0"
    (workdir / "broken.csv").write_text("a,b\n1,2,3\n", encoding="utf-8")
    with pytest.raises(ValueError) as caught:
        nilvo.run_file("/row", "broken.csv")
    assert str(caught.value).startswith("reading broken.csv as CSV: parsing CSV: "), str(caught.value)
    with pytest.raises(ValueError) as caught:
        nilvo.load("broken.json", format="nope")
    assert str(caught.value) == "unknown format: nope"


def test_run_returns_a_new_list_of_lines():
    first = nilvo.run("/users/*::name", DOC, "json")
    second = nilvo.run("/users/*::name", DOC, "json")
    assert first == second == ["ann", "bob"]
    assert first is not second
    assert all(type(line) is str for line in first)
    assert nilvo.run("/users/*[::age > 99]", DOC, "json") == []


# Argument forms that converted before the bodies existed now reach them.
def test_converted_arguments_reach_the_bodies(workdir):
    with pytest.raises(ValueError) as caught:
        nilvo.run("q", "i", "json")
    assert str(caught.value).startswith("parsing JSON: ")
    with pytest.raises(FileNotFoundError):
        nilvo.run_file("q", pathlib.Path("p.json"))
    assert nilvo.loads(format="json", text="{}").format == "json"
    for call in (lambda: nilvo.load(pathlib.Path("p")), lambda: nilvo.load("p", format=None)):
        with pytest.raises(ValueError) as caught:
            call()
        assert str(caught.value) == "cannot infer format from extension: p"


@pytest.mark.parametrize("name,first_line", [
    ("values", "Execute `query` and return its values, typed: ints, floats,"),
    ("value", "Execute `query` expecting at most one value: the typed"),
    ("records", "Execute `query` expecting record results: a list of dicts."),
    ("nodes", "Execute `query` expecting a node result: the matched nodes'"),
])
def test_query_methods_read_their_signature_from_the_help(name, first_line):
    method = getattr(nilvo.Document, name)
    assert str(inspect.signature(method)) == "(self, /, query, budget=None)"
    assert method.__doc__.splitlines()[0] == first_line


def test_a_corpus_run_reaches_sentences():
    assert nilvo.run("/paragraph/sentence", "One. Two.\n\nThree.", "corpus") == [
        "/paragraph[1]/sentence[1]",
        "/paragraph[1]/sentence[2]",
        "/paragraph[2]/sentence",
    ]


CONLLU = (
    "# sent_id = 1\n# text = Hello world!\n1\tHello\thello\tINTJ\t_\t_\t0\troot\t_\t_\n"
    "2\tworld\tworld\tNOUN\t_\t_\t1\tvocative\t_\tSpaceAfter=No\n3\t!\t!\tPUNCT\t_\t_\t1\tpunct\t_\t_\n\n"
    "1\tBye\tbye\tINTJ\t_\t_\t0\troot\t_\t_\n"
)


def test_conllu_documents():
    plain = nilvo.loads(CONLLU, "conllu")
    assert nilvo.run("/sentence", CONLLU, "conllu") == ["/sentence[1]", "/sentence[2]"]
    assert plain.values("/sentence::") == ["Hello world!", "Bye"]
    assert plain.values("//token") == []
    corpus = nilvo.loads(CONLLU, "corpus-conllu")
    assert corpus.values("/sentence[1]/token::") == ["Hello", "world", "!"]
    assert corpus.nodes("//token<punct>") == ["/sentence[1]/token[3]"]


def test_text_node_properties_and_built_in_attributes():
    corpus = nilvo.loads(CONLLU, "corpus-conllu")
    assert corpus.values("/sentence[1]/token::upos") == ["INTJ", "NOUN", "PUNCT"]
    assert corpus.values("/sentence[1]::id") == ["1"]
    assert corpus.values("/sentence[1]/token[2]::SpaceAfter") == ["No"]
    assert corpus.values("/sentence[1]/token[2]::::at") == [6]
    assert corpus.values("/sentence[1]/token[2]::::end") == [11]
    assert corpus.values("/sentence[1]/token[2]::::n") == [2]
    assert corpus.values("/sentence[1]/token[2]::n") == [2], "a built-in name of the list through the projection"
    assert corpus.values("/sentence[1]/token[2]::at") == [None], "'at' is no such name"
    assert corpus.values("/sentence[2]/token::::sentence") == [2]
    prose = nilvo.loads("Héllo wörld.", "corpus")
    assert prose.values("//token::::at") == [0, 6, 11]
    assert prose.values("//token::class") == ["word", "word", "punct"]
    assert prose.values("//sentence::::n") == [1]


PEER_FORMAT = "%Y %m %d %H %M %S %j %u %w %V %G %g %y %C %e|%D %F %T %z %a %b %A %B %I %p"


@pytest.mark.parametrize(
    "stamp",
    [
        "2024-02-29T12:00:00+00:00",
        "2021-01-03T10:00:00+00:00",
        "2015-12-31T23:00:00+00:00",
        "1969-12-31T23:59:59+00:00",
        "2024-05-12T10:00:00+02:00",
        "2024-01-01T00:30:00+05:30",
        "2008-12-29T23:15:00-03:30",
    ],
)
def test_strftime_agrees_with_python_in_the_c_locale(stamp):
    d = nilvo.loads('{"t": "%s"}' % stamp, "json")
    (written,) = d.values('/t:: | datetime | strftime("%s")' % PEER_FORMAT)
    assert written == datetime.datetime.fromisoformat(stamp).strftime(PEER_FORMAT)


def test_strftime_writes_utc_seconds_and_strptime_reads_them_back():
    d = nilvo.loads('{"t": "2024-05-12T10:00:00+02:00"}', "json")
    assert d.values('/t:: | datetime | strftime("%s")') == ["1715500800"]
    assert d.values('/t:: | datetime | strftime("%s") | strptime("%s") | isoformat') == ["2024-05-12T08:00:00"]
    assert d.values('/t:: | strftime("%d %B %Y"; "ru")') == ["12 мая 2024"]
