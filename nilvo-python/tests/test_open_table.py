"""The table triple, open and mount, highlight and translate."""

import threading

import pytest

import nilvo

DOC = '{"users": [{"name": "ann", "age": 31}, {"name": "bob", "age": 17}]}'

ROWS = [{"name": "ann", "age": 31}, {"name": "bob", "age": 17}]
TEXT = "name  age\n----  ---\nann   31\nbob   17"
HTML = (
    '<table class="nilvo-table">\n<thead>\n<tr><th>name</th><th class="num">age</th></tr>\n</thead>\n<tbody>\n'
    '<tr><td>ann</td><td class="num">31</td></tr>\n<tr><td>bob</td><td class="num">17</td></tr>\n'
    "</tbody>\n</table>"
)


@pytest.fixture
def d():
    return nilvo.loads(DOC, "json")


@pytest.mark.parametrize("closing", ["@| table", "@| pretty"])
def test_table_and_pretty_give_the_same_triple(d, closing):
    result = d.table(f"/users/* | %(::name; ::age) {closing}")
    assert isinstance(result, tuple)
    assert result == (ROWS, TEXT, HTML)


@pytest.mark.parametrize(
    "query",
    ["/users/*::name", "/users/* | %(::name)", "/users/*::name | upper"],
)
def test_a_query_that_does_not_close_in_table_is_refused(d, query):
    with pytest.raises(ValueError) as caught:
        d.table(query)
    assert str(caught.value) == "the query does not close in @| table"


def test_table_shapes(d):
    rows, text, html = d.table("/users/*[::age > 99]::name @| table")
    assert (rows, text) == ([], "value\n-----")
    assert html == (
        '<table class="nilvo-table">\n<thead>\n<tr><th>value</th></tr>\n</thead>\n<tbody>\n</tbody>\n</table>'
    )
    # Named columns on a node result: one record per node, null where a property is missing.
    rows, text, _ = d.table('/users/* @| table("name", "zip")')
    assert rows == [{"name": "ann", "zip": None}, {"name": "bob", "zip": None}]
    assert text == "name  zip\n----  ---\nann\nbob"
    # Without names a node result is its locators under "value".
    rows, text, _ = d.table("/users/* @| table")
    assert rows == ["/users/0", "/users/1"]
    assert text == "value\n--------\n/users/0\n/users/1"


def test_table_escapes_only_the_grid():
    doc = nilvo.loads('{"a": [{"t": "<a&\'b\\""}]}', "json")
    _, text, html = doc.table("/a/* | %(::t) @| table")
    assert text.endswith("<a&'b\"")
    assert "<td>&lt;a&amp;&#39;b&quot;</td>" in html


def test_table_budget_refuses_before_running(d):
    with pytest.raises(ValueError) as caught:
        d.table("/users/* @| table", budget="nodes=1")
    assert str(caught.value) == "refused: the plan reaches at least 2 nodes; the budget allows 1"
    with pytest.raises(ValueError) as caught:
        d.table("((", budget="nodes=")
    assert str(caught.value) == "budget nodes: a count is needed; got ''"
    assert d.table("/users/* @| table", budget="nodes=5")[0] == ["/users/0", "/users/1"]


@pytest.fixture
def workdir(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "fleet.json").write_text(DOC, encoding="utf-8")
    (tmp_path / "cmdb.yaml").write_text("hosts:\n  - name: a\n", encoding="utf-8")
    (tmp_path / "a").mkdir()
    (tmp_path / "b").mkdir()
    (tmp_path / "a" / "x.json").write_text("{}", encoding="utf-8")
    (tmp_path / "b" / "x.yaml").write_text("k: 1\n", encoding="utf-8")
    (tmp_path / "x.json").write_text("[1]", encoding="utf-8")
    (tmp_path / "X.json").write_text("[2]", encoding="utf-8")
    (tmp_path / "0.json").write_text("[]", encoding="utf-8")
    return tmp_path


def test_open(workdir):
    assert nilvo.open("fleet.json").format == "json"
    assert nilvo.open("cmdb.yaml").format == "json"
    assert nilvo.open("fleet.json", descend=True).values("/users/*::name") == ["ann", "bob"]
    assert nilvo.open("json2:fleet.json").format == "json"


@pytest.mark.parametrize(
    "target,message",
    [
        ("fleet.json?foo", 'unknown option "foo" on fleet.json \u2014 a file or folder takes encoding=, delimiter=, decimal=, memory='),
        ("fleet.json?Encoding=utf-8", 'unknown option "Encoding=utf-8" on fleet.json \u2014 a file or folder takes encoding=, delimiter=, decimal=, memory='),
        ("fleet.json?encoding=nope", 'fleet.json?encoding=nope: unknown encoding label "nope"'),
        ("scan.djvu", "scan.djvu: a DjVu reads through the text model \u2014 text:scan.djvu"),
        ("imap://u:secret@h", "connecting to IMAP: imap target: imap://u:***@h (expected imap[s]://HOST[:PORT][/FOLDER])"),
        ("json2:a.json?x=1", 'unknown option "x=1" on a.json \u2014 this reader takes encoding=, references='),
    ],
)
def test_open_refusals(workdir, target, message):
    (workdir / "data.csv").write_text("a,b\n1,2\n", encoding="utf-8")
    with pytest.raises(ValueError) as caught:
        nilvo.open(target)
    assert str(caught.value) == message


def test_open_of_a_missing_file_names_it(workdir):
    with pytest.raises(ValueError) as caught:
        nilvo.open("missing.json")
    assert str(caught.value).startswith("reading missing.json: ")


def test_open_takes_a_str_only(workdir):
    import pathlib

    with pytest.raises(TypeError):
        nilvo.open(pathlib.Path("fleet.json"))


def test_mount(workdir):
    m = nilvo.mount(["fleet.json", "cmdb.yaml"])
    assert m.format == "mount"
    assert m.nodes("/cmdb/hosts/*") == ["/cmdb/hosts/0"]
    assert m.values("/fleet/users/*::name") == ["ann", "bob"]
    assert nilvo.mount(["fleet.json"]).format == "json", "one path just opens"
    both = nilvo.mount(["x.json", "X.json"])
    assert both.values("/x/*::") == [1] and both.values("/X/*::") == [2]


@pytest.mark.parametrize(
    "paths,message",
    [
        ([], "mount needs at least one path"),
        (
            ["a/x.json", "b/x.yaml"],
            'input "b/x.yaml" mounts as "x", colliding with an earlier input of the same stem \u2014 give each a distinct basename',
        ),
        (
            ["0.json", "redis://u:secret@h/0"],
            'input "redis://u:***@h/0" mounts as "0", colliding with an earlier input of the same stem \u2014 give each a distinct basename',
        ),
        # A URL's options are no part of its mount's name.
        (
            ["0.json", "firebase://db.example/0?print=pretty&auth=tok"],
            'input "firebase://db.example/0?print=pretty&auth=***" mounts as "0", colliding with an earlier input of the same'
            ' stem \u2014 give each a distinct basename',
        ),
        (
            ["fleet.json", "imap://u:secret@h/r"],
            "connecting to IMAP: imap target: imap://u:***@h/r (expected imap[s]://HOST[:PORT][/FOLDER])",
        ),
    ],
)
def test_mount_refusals(workdir, paths, message):
    with pytest.raises(ValueError) as caught:
        nilvo.mount(paths)
    assert str(caught.value) == message
    assert "secret" not in str(caught.value)


def test_a_nul_byte_in_a_path_is_refused_as_load_refuses_it(workdir):
    (workdir / "secret.txt").write_text('{"key": "hidden"}', encoding="utf-8")
    for call in (
        lambda: nilvo.load("secret.txt\0.json"),
        lambda: nilvo.open("secret.txt\0.json"),
        lambda: nilvo.mount(["fleet.json", "secret.txt\0.json"]),
        lambda: nilvo.mount(["secret.txt\0.json"]),
    ):
        with pytest.raises(ValueError) as caught:
            call()
        assert str(caught.value) == "embedded null byte"


SECRET = "S3cr3t/?#@:%40\u00e9&;=Pw9"


@pytest.mark.parametrize(
    "target",
    [
        f"redis://u:{SECRET}@h/0",
        "redis://u:p#ss@h/0",
        "redis://u:p?ss@h/0",
        "redis://u:p/ss@h/0",
        f"postgres://app:{SECRET}@db.example:5432/app?sslmode=disable",
        "host=127.0.0.1 password=S3cr3tPw9 dbname=app?sslmode=disable",
        "host=127.0.0.1 PASSWORD='S3cr3t Pw9?x' dbname=app?sslmode=disable",
        "dbname=app passwd=S3cr3tPw9?sslmode=disable",
        "fleet.json?token=S3cr3tPw9",
        "fleet.json?encoding=utf-8&api_key=S3cr3tPw9",
        "missing.json?sas=S3cr3tPw9&sig=S3cr3tPw9",
        "json2:fleet.json?key=S3cr3tPw9",
    ],
)
def test_no_message_shows_a_secret(workdir, target):
    secrets = [SECRET, "S3cr3tPw9", "p#ss", "p?ss", "p/ss", "S3cr3t Pw9"]
    for call in (lambda: nilvo.open(target), lambda: nilvo.mount(["fleet.json", target]), lambda: nilvo.mount(["0.json", target, "x.json", "x.json"])):
        with pytest.raises(ValueError) as caught:
            call()
        message = str(caught.value)
        assert not any(secret in message for secret in secrets), message


@pytest.mark.parametrize(
    "target,message",
    [
        ("fleet.json?token=S3cr3t", 'unknown option "token=***" on fleet.json \u2014 a file or folder takes encoding=, delimiter=, decimal=, memory='),
        ("json2:fleet.json?Password=S3cr3t", 'unknown option "Password=***" on fleet.json \u2014 this reader takes encoding=, references='),
        ("host=127.0.0.1 port=1 password=S3cr3t dbname=app?sslmode=disable",
         'connecting to PostgreSQL: postgres: connection to server at "127.0.0.1", port 1 failed: Connection refused'),
        ("dbname=app password=S3cr3t?sslmode=disable", "reading dbname=app password=***: "),
    ],
)
def test_a_bad_option_shows_its_name_not_its_secret(workdir, target, message):
    with pytest.raises(ValueError) as caught:
        nilvo.open(target)
    if message.endswith(": ") or message.endswith("refused"):
        assert str(caught.value).startswith(message)
    else:
        assert str(caught.value) == message


def test_mount_names_come_from_the_redacted_target(workdir):
    with pytest.raises(ValueError) as caught:
        nilvo.mount(["0.json", "redis://u:p/ss@h/0"])
    assert str(caught.value) == (
        'input "redis://u:***@h/0" mounts as "0", colliding with an earlier input of the same stem'
        " \u2014 give each a distinct basename"
    )


def test_mount_refuses_a_str(workdir):
    with pytest.raises(TypeError) as caught:
        nilvo.mount("fleet.json")
    assert "paths" in str(caught.value)


def test_a_document_stays_on_its_thread(workdir):
    doc = nilvo.open("fleet.json")
    caught = []

    def use():
        try:
            doc.values("/users/*::name")
        except BaseException as error:  # noqa: B036 - the fault is no Exception
            caught.append(error)

    worker = threading.Thread(target=use)
    worker.start()
    worker.join()
    assert len(caught) == 1
    assert not isinstance(caught[0], Exception)
    assert str(caught[0]) == "_nilvo::Document is unsendable, but sent to another thread"
    assert doc.values("/users/*::name") == ["ann", "bob"]


@pytest.mark.parametrize(
    "query,coloured",
    [
        ("sort", "\x1b[1;36msort\x1b[0m"),
        ("foo", "foo"),
        ("a->b", "a\x1b[33m->\x1b[0mb"),
        ("", ""),
        ("((", "\x1b[33m(\x1b[0m\x1b[33m(\x1b[0m"),
    ],
)
def test_highlight(query, coloured):
    assert nilvo.highlight(query) == coloured


@pytest.mark.parametrize(
    "lang,message",
    [
        ("SQL", "unknown source language: SQL (jq | xpath | sql)"),
        ("", "unknown source language:  (jq | xpath | sql)"),
        ("jq", "jq syntax error at offset 0: x/0 is not defined"),
        ("sql", "unsupported SQL construct: only SELECT statements translate"),
    ],
)
def test_translate(lang, message):
    with pytest.raises(ValueError) as caught:
        nilvo.translate("x", lang)
    assert str(caught.value) == message
