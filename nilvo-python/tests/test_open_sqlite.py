"""open over SQLite databases made here with the sqlite3 module: composed by
default (a cell holding a document carries its members), bare with no_graft=True."""

import json
import os
import shutil
import sqlite3
import subprocess
import sys

import pytest

import nilvo


def make_database(path, script):
    with sqlite3.connect(path) as connection:
        connection.executescript(script)
    connection.close()


SHOP = """
CREATE TABLE customers(id INTEGER PRIMARY KEY, name);
INSERT INTO customers VALUES (1, 'ann'), (2, 'bob');
CREATE TABLE orders(id INTEGER PRIMARY KEY, customer INTEGER REFERENCES customers(id), body);
INSERT INTO orders VALUES (10, 1, '{"title": "x"}');
"""


@pytest.fixture
def shop(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    make_database("shop.db", SHOP)
    return tmp_path


@pytest.mark.parametrize("no_graft, title", [(False, ["x"]), (True, [])])
def test_a_database_mounts_its_tables_rows_and_cells(shop, no_graft, title):
    d = nilvo.open("shop.db", no_graft=no_graft)
    assert d.format == "sqlite"
    assert d.nodes("/*") == ["/customers", "/orders"]
    assert d.nodes("/customers/*") == ["/customers/1", "/customers/2"]
    assert d.values("/customers/2/name::") == ["bob"]
    assert d.values("/customers/2::name") == ["bob"]
    assert d.nodes('/customers/*[::name = "bob"]') == ["/customers/2"]
    # Composed (the default), a cell holding JSON keeps its text and carries
    # the document's members; bare, it is only its text.
    assert d.values("/orders/10/body::") == ['{"title": "x"}']
    assert d.values("/orders/10/body/title::") == title


def test_foreign_keys_are_references_both_ways(shop):
    d = nilvo.open("shop.db", no_graft=True)
    assert d.nodes("/customers/1<--(/orders/*::customer)") == ["/orders/10"]
    assert d.nodes("/customers/2<--(/orders/*::customer)") == []
    assert d.nodes("/orders/10::customer-->") == ["/customers/1"]
    # Without a scope the declared key answers.
    assert d.nodes("/customers/1<--") == ["/orders/10"]
    assert d.values("/customers/* @| count") == [2]


def test_databases_mount_side_by_side(shop):
    make_database("crm.db", "CREATE TABLE people(id INTEGER PRIMARY KEY, name); INSERT INTO people VALUES (7, 'bob');")
    m = nilvo.mount(["shop.db", "crm.db"], no_graft=True)
    assert m.nodes("/*") == ["/shop", "/crm"]
    assert m.nodes('/crm/people/*[::name = "bob"]') == ["/crm/people/7"]
    assert m.values("/shop/customers/2::name") == ["bob"]
    assert m.nodes("/shop/customers/1<--(/shop/orders/*::customer)") == ["/shop/orders/10"]


def test_a_file_is_known_by_its_header(shop):
    shutil.copy("shop.db", "shop.bin")
    assert nilvo.open("shop.bin", no_graft=True).nodes("/*") == ["/customers", "/orders"]


def test_views_and_tables_without_rowid(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    make_database("v.db", """
        CREATE TABLE codes(code TEXT PRIMARY KEY, label) WITHOUT ROWID;
        INSERT INTO codes VALUES ('b', 'bee'), ('a', 'ay');
        CREATE VIEW labels AS SELECT label FROM codes;
    """)
    d = nilvo.open("v.db", no_graft=True)
    assert d.nodes("/codes/*") == ["/codes/a", "/codes/b"]
    assert d.values('/codes/*[::label = "bee"]::code') == ["b"]
    # A view of one column is keyed by it.
    assert d.nodes("/labels/*") == ["/labels/ay", "/labels/bee"]


def test_failures(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "notes.db").write_text("not a database")
    make_database("bad.db", "CREATE TABLE t2(rowid, b); INSERT INTO t2 VALUES ('x', 'q');")
    for target, message in [
        ("notes.db", "opening SQLite database: sqlite: file is not a database"),
        ("missing.db", "opening SQLite database: sqlite: unable to open database file"),
    ]:
        with pytest.raises(ValueError) as caught:
            nilvo.open(target, no_graft=True)
        assert str(caught.value) == message
    d = nilvo.open("bad.db", no_graft=True)
    with pytest.raises(ValueError) as caught:
        d.nodes("/t2/*")
    assert str(caught.value) == "refused: loading table 't2': sqlite: column 0 (rowid) is TEXT, not an integer"


def test_composed_paths_run_into_the_cells_documents(shop):
    d = nilvo.open("shop.db")
    assert d.nodes("/orders//title") == ["/orders/10/body/title"]
    assert d.nodes('/orders/*/body/*[:: = "x"]') == ["/orders/10/body/title"]
    # Key references stay the database's.
    assert d.nodes("/customers/1<--(/orders/*::customer)") == ["/orders/10"]
    assert d.nodes("/orders/10::customer-->") == ["/customers/1"]


def test_which_cells_graft(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    make_database("docs.db", """
        CREATE TABLE docs(id INTEGER PRIMARY KEY, json, "payload.usd", note, csv);
        INSERT INTO docs VALUES
          (1, '{"a": 1}', '{"b": 2}', '  [7]', 'k,v
x,1
'),
          (2, 'nope', NULL, 'hello', NULL),
          (3, 42, NULL, NULL, NULL);
    """)
    d = nilvo.open("docs.db")
    # A column named json is read as JSON; "payload.usd" names no reader; any
    # other name lets a leading "{" or "[" decide; csv reads a table.
    assert d.values("/docs/1/json/a::") == [1]
    assert d.values("/docs/1/payload.usd/*") == []
    assert d.values("/docs/1/note/*::") == [7]
    assert d.values('/docs/1/csv/*[::k = "x"]::v') == ["1"]
    # Text the reader refuses, a word, and a number stay plain cells.
    assert d.nodes("/docs/2/json/*") == []
    assert d.nodes("/docs/2/note/*") == []
    assert d.nodes("/docs/3/json/*") == []
    assert d.values("/docs/3/json::") == [42]


@pytest.mark.parametrize("no_graft", [False, True])
def test_a_table_tells_whether_it_is_loaded(shop, no_graft):
    # The table's own attributes are adapter metadata ('::::'); ':::' reads
    # only the core names every node has, so it answers nothing here.
    d = nilvo.open("shop.db", no_graft=no_graft)
    assert d.values("/customers::::loaded") == [False]
    assert d.values("/customers:::loaded") == [None]
    # A count is the database's: it loads no row.
    assert d.values("/customers/* @| count") == [2]
    assert d.values("/customers | @(::::loaded; ::::n-loaded)") == [[False, 0]]
    assert d.nodes("/customers/*") == ["/customers/1", "/customers/2"]
    assert d.values("/customers | @(::::loaded; ::::n-loaded; ::::n-rows)") == [[True, 2, 2]]


# A process of its own, so that its peak resident size is the count's alone.
COUNT_PEAK = r"""
import resource, sys
import nilvo
d = nilvo.open(sys.argv[1])
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(d.values("/u/* @| count")[0], resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before)
"""


def test_a_count_holds_no_row(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    # Listed, these rows pass the 1 GiB byte bound.
    make_database(
        "u.db",
        "CREATE TABLE u(a INTEGER, b INTEGER); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c"
        " WHERE i < 3000000) INSERT INTO u SELECT i, i * 7 FROM c;",
    )
    ran = subprocess.run([sys.executable, "-c", COUNT_PEAK, "u.db"], capture_output=True, text=True, check=True)
    count, grown_kib = ran.stdout.split()
    assert int(count) == 3000000
    assert int(grown_kib) < 64 * 1024
    with pytest.raises(ValueError) as refused:
        nilvo.open("u.db", no_graft=True).nodes("/u/*")
    assert str(refused.value) == "refused: loading table 'u': more than 1073741824 bytes"


def test_views_that_never_end(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    make_database(
        "endless.db",
        "CREATE VIEW forever AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT x FROM n;"
        "CREATE VIEW silent AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n)"
        " SELECT x FROM n WHERE x < 0;",
    )
    d = nilvo.open("endless.db", no_graft=True)
    for query, message in [
        ("/forever/*", "refused: loading table 'forever': more than 1073741824 bytes"),
        ("/silent/*", "refused: loading table 'silent': sqlite: the statement took more than 268435456 steps"),
    ]:
        with pytest.raises(ValueError) as refused:
            d.nodes(query)
        assert str(refused.value) == message


def test_pipes_and_devices_named_as_databases_are_refused_without_waiting(tmp_path):
    # In a child with a time limit: a regression waits on the pipe for ever.
    os.mkfifo(tmp_path / "pipe.sqlite")
    os.mkfifo(tmp_path / "site.db")
    os.symlink("/dev/zero", tmp_path / "zero.sqlite")
    script = (
        "import json, nilvo, sys\n"
        "out = []\n"
        "for target in sys.argv[1:]:\n"
        "    try:\n"
        "        nilvo.open(target).nodes('/*')\n"
        "        out.append('opened')\n"
        "    except ValueError as e:\n"
        "        out.append(str(e))\n"
        "print(json.dumps(out))\n"
    )
    targets = ["pipe.sqlite", "zero.sqlite", "site.db", "web:site.db"]
    try:
        ran = subprocess.run([sys.executable, "-c", script, *targets], cwd=tmp_path, capture_output=True, text=True,
                             timeout=120)
    except subprocess.TimeoutExpired:
        pytest.fail("an open waited on a named pipe")
    assert ran.returncode == 0, ran.stderr
    assert json.loads(ran.stdout) == [
        "opening SQLite database: sqlite: pipe.sqlite: not a regular file",
        "opening SQLite database: sqlite: zero.sqlite: not a regular file",
        "opening SQLite database: sqlite: site.db: not a regular file",
        "opening site.db as a site store: site.db: not a regular file",
    ]
