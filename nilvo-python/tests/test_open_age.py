"""open over an Apache AGE graph inside a real PostgreSQL server these tests
start on loopback, with the stand-in of the extension (nilvo-age/tests/server:
a module for LOAD 'age', the catalogue and cypher() in PL/pgSQL; the graph g
of the database social: Ann, Bob and Cy (Person), Oslo (City); Ann KNOWS Bob
and Cy, Ann LIVES_IN Oslo)."""

import pytest

import nilvo
from loopback import LoopbackServer, running


@pytest.fixture(scope="module")
def server():
    with running(LoopbackServer("nilvo-age/tests/server/age_server.py")) as server:
        yield server


@pytest.fixture
def target(server, monkeypatch):
    monkeypatch.setenv("NILVO_AGE_PASS", server.second_line())
    monkeypatch.delenv("PGPASSWORD", raising=False)
    return f"age://postgres@127.0.0.1:{server.port}/social/g?key=name"


def test_labels_vertices_properties_and_edges(target):
    g = nilvo.open(target)
    assert g.format == "age"
    assert g.nodes("/*") == ["/City", "/Person"]
    assert g.values("/Person/*::name") == ["Ann", "Bob", "Cy"]
    assert g.nodes("/Person/Ann->KNOWS") == ["/Person/Bob", "/Person/Cy"]
    assert g.nodes("/Person/Ann->LIVES_IN") == ["/City/Oslo"]
    assert g.nodes("/City/Oslo<-LIVES_IN") == ["/Person/Ann"]
    assert g.records("/Person/Ann | %(::name; ::age; ::address)") == [
        {"name": "Ann", "age": 31, "address": '{"city":"Oslo","zip":[1,2]}'}]
    # A null property is absent, as one the vertex never had; the graph id is metadata.
    assert g.values("/Person/Bob::nick") == g.values("/Person/Bob::zzz") == [None]
    assert g.values("/Person/*[::nick]::name") == []
    assert g.values("/Person/Ann::::id") == [844424930131969]


def test_mounted_beside_a_document(target, work):
    work("fleet.json", '{"users": [{"name": "Ann"}]}')
    m = nilvo.mount(["fleet.json", target])
    fleet, graph = m.nodes("/*")
    assert fleet == "/fleet"
    assert "postgres" not in graph
    assert m.nodes("/*/Person/Ann->KNOWS") == [f"{graph}/Person/Bob", f"{graph}/Person/Cy"]


def test_failures_hold_no_password(server, monkeypatch):
    monkeypatch.delenv("NILVO_AGE_PASS", raising=False)
    monkeypatch.setenv("PGPASSWORD", server.second_line())
    texts = []
    for target in (f"age://postgres:wrong-secret@127.0.0.1:{server.port}/social/g",
                   f"age://postgres@127.0.0.1:{server.port}/social/none",
                   "age://postgres:wrong-secret@h/social"):
        with pytest.raises(ValueError) as caught:
            nilvo.open(target)
        texts.append(str(caught.value))
    assert texts[0].startswith('connecting to AGE: age: connection to server at "127.0.0.1"'), texts[0]
    assert "password authentication failed" in texts[0]
    assert texts[1] == "connecting to AGE: age: no graph named 'none'"
    assert texts[2] == ("connecting to AGE: age target: age://postgres:***@h/social "
                        "(expected age://[USER[:PASS]@]HOST[:PORT]/DB/GRAPH[?key=PROP])")
    assert not [text for text in texts if "wrong-secret" in text or server.second_line() in text]
