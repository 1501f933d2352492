"""open over a SPARQL endpoint that these tests start on loopback (Oxigraph
through the SPARQL source's server script, loaded from graph.ttl beside it,
stopped when the module's tests end)."""

import datetime

import pytest

import nilvo
from loopback import LoopbackServer, REPOSITORY, running
from needs import missing

OXIGRAPH = REPOSITORY / ".venv" / "bin" / "oxigraph"


@pytest.fixture(scope="module")
def endpoint():
    if not OXIGRAPH.exists():
        missing("the tool 'oxigraph'", "the PyPI package oxigraph (bash scripts/venv.sh oxigraph)")
    with running(LoopbackServer("nilvo-sparql/tests/server/sparql_server.py")) as server:
        yield f"http://127.0.0.1:{server.port}{server.second_line()}"


def test_classes_members_and_typed_properties(endpoint):
    d = nilvo.open(f"sparql:{endpoint}#key=rdfs:label")
    assert d.format == "sparql"
    assert d.nodes("/*") == ["/Employee", "/Person", "/Person"]
    assert d.nodes("/Person/*") == ["/Person/Alice", "/Person/Bob", "/Person/"]
    assert d.values("/Person/Alice::age") == [30]
    assert d.values("/Person/Alice::born") == [datetime.datetime(1990, 4, 1, 8, 30, tzinfo=datetime.timezone.utc)]
    assert d.values("/Person/Alice::tenure") == [datetime.timedelta(days=1, hours=2)]
    assert d.values("/Person::::n-rows") == [2, 1]
    assert d.values("/Person/Bob::::iri") == ["http://example.org/ns#Bob"]


def test_failures_name_no_password(endpoint):
    with pytest.raises(ValueError) as caught:
        nilvo.open("sparql:http://u:secret@127.0.0.1:1/query")
    assert str(caught.value).startswith("connecting to the SPARQL endpoint: sparql: http://u:***@127.0.0.1:1/query: ")
    with pytest.raises(ValueError) as caught:
        nilvo.open("sparql:#limit=5")
    assert str(caught.value) == ("connecting to the SPARQL endpoint: sparql target: sparql:#limit=5 "
                                 "(expected sparql:URL[#limit=N&key=PRED&lang=L])")


@pytest.mark.parametrize("links_first", [True, False])
def test_paths_and_listings_whatever_ran_first(endpoint, links_first):
    # A resource reached by a link sits under its first class; a class lists
    # its own members; neither depends on which query came first.
    d = nilvo.open(f"sparql:{endpoint}")
    queries = [("/Person/Bob->*", ["/Employee/Alice", "/Person"]),
               ("/Person/*", ["/Person/Alice", "/Person/Bob", "/Person/Carol"]),
               ("/Employee/Alice", ["/Employee/Alice"])]
    if not links_first:
        queries.reverse()
    for query, nodes in queries:
        assert sorted(d.nodes(query)) == sorted(nodes), query
