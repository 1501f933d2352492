"""open over fact vaults written by the test's own vault writer: the mounted tree, state
references, the path listing, the index database the mount writes, and the refusal of a
directory that is not a vault."""

import datetime
import sqlite3

import pytest

import nilvo
from needs import need_tool
from refusals import refusal
from vault_fixture import two_state_vault


@pytest.fixture
def vault(tmp_path):
    need_tool("b3sum", "b3sum")
    return two_state_vault(tmp_path / "vault")


def test_a_vault_mounts_its_states_entries_and_paths(vault):
    root = vault["vault"].root
    d = nilvo.open("pb:" + str(root))
    assert d.format == "pobrunsil"
    assert d.nodes("/*") == ["/states", "/head", "/entries", "/paths"]
    assert d.nodes("/paths/docs/*") == ["/paths/docs/a.txt", "/paths/docs/b.md"]
    head, genesis = vault["head"][:12], vault["genesis"][:12]
    assert d.nodes("/states/*") == [f"/states/{head}", f"/states/{genesis}"]
    assert d.nodes("/states/'~1'") == [f"/states/{genesis}"]
    assert d.nodes("/states/" + vault["genesis"]) == [f"/states/{genesis}"]
    assert d.nodes("/entries/*") == sorted([f"/entries/{vault['a']}", f"/entries/{vault['b']}"])
    assert d.nodes(f"/states/{genesis}/entries/*") == [f"/states/{genesis}/entries/{vault['a']}"]
    assert d.nodes("/states/'~5'") == []


def test_the_mount_writes_the_index_and_a_second_mount_keeps_it(vault):
    root = vault["vault"].root
    nilvo.open("pobrunsil:" + str(root))
    index = root / "index.db"
    assert index.exists()
    with sqlite3.connect(index) as db:
        assert db.execute("PRAGMA user_version").fetchone() == (2,)
        assert db.execute("SELECT head_hash, fact_count FROM vault_state").fetchall() == [(vault["head"], 6)]
        assert db.execute("SELECT path FROM paths ORDER BY path").fetchall() == [("docs/a.txt",), ("docs/b.md",)]
        facts = db.execute("SELECT seq, kind, body FROM facts").fetchall()
    nilvo.open("pb:" + str(root))
    with sqlite3.connect(index) as db:
        assert db.execute("SELECT seq, kind, body FROM facts").fetchall() == facts
    assert facts[2] == (3, "core/mime", '{"mime_type":"text/plain"}')


def test_a_directory_that_is_not_a_vault_is_refused(tmp_path):
    message = refusal("pobrunsil:" + str(tmp_path))
    assert message.startswith(f"opening pobrunsil vault: pobrunsil: not found: no vault at {tmp_path} (missing cella/)")
    assert not (tmp_path / "index.db").exists()


def test_entries_states_and_facts_carry_their_values(vault):
    d = nilvo.open("pb:" + str(vault["vault"].root))
    assert d.values("/paths/docs/a.txt::") == ["hello"]
    assert d.values("/paths/docs/a.txt::mime") == ["text/plain"]
    [size] = d.values("/paths/docs/a.txt::size")
    assert (size.magnitude, size.unit) == (5.0, "B")
    [mtime] = d.values("/paths/docs/a.txt::mtime")
    assert isinstance(mtime, datetime.datetime)
    assert mtime.replace(tzinfo=None) == datetime.datetime(2024, 5, 1)
    assert d.values("/paths/docs/a.txt::paths") == [["docs/a.txt"]]
    assert d.values("/head::previous") == [vault["genesis"]]
    assert d.values("/states/'~1'::previous") == [None]
    assert sorted(d.values("/entries/*/*::kind")) == sorted(
        ["core/path", "core/blob-ref", "core/mime", "core/fs-metadata", "core/path", "core/mime"])
    assert d.values("/head::::seq") == [1]
    assert d.values(f"/entries/{vault['b']}/*::::seq") == [0, 1]
