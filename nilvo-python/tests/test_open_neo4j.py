"""open and mount over a Neo4j database served by the source's loopback fake
of the HTTP transactional API (nilvo-neo4j/tests/server/neo4j_http_fake.py),
plain and over TLS behind a throw-away CA."""

import pytest

import nilvo
from loopback import LoopbackServer, running


@pytest.fixture(scope="module")
def fake():
    with running(LoopbackServer("nilvo-neo4j/tests/server/neo4j_http_fake.py")) as server:
        tls_port, _, directory = server.second_line().partition(" ")
        assert tls_port.isdigit(), f"no TLS listener: {server.second_line()}"
        yield server.port, int(tls_port), directory


def test_labels_nodes_and_relationships(fake):
    port, _, _ = fake
    g = nilvo.open(f"neo4j://u:p@127.0.0.1:{port}/movies?key=title")
    assert g.values("/Movie/*::title") == [None, 7, "The Matrix"]
    assert g.nodes("/Person/*") == ["/Person/10", "/Person/11"]
    assert g.values("/Movie::::n-rows") == [3]
    assert g.nodes("/Person/10->ACTED_IN") == ["/Movie/The Matrix"]
    d = nilvo.open(f"neo4j://u:p@127.0.0.1:{port}/movies?key=name")
    assert d.format == "neo4j"
    assert d.nodes("/Person/Keanu::favourite-->Movie") == []
    assert d.values("/Person/Keanu::born") == [1964]


def test_tls_with_the_test_ca_and_without(fake, monkeypatch):
    _, tls_port, directory = fake
    monkeypatch.setenv("SSL_CERT_FILE", f"{directory}/ca.crt")
    d = nilvo.open(f"neo4j+s://u:p@localhost:{tls_port}/movies?key=name")
    assert d.nodes("/*")[-1] == "/Person"
    monkeypatch.delenv("SSL_CERT_FILE")
    with pytest.raises(ValueError) as caught:
        nilvo.open(f"neo4j+s://u:p@localhost:{tls_port}/other")
    assert str(caught.value).startswith(f"connecting to Neo4j: neo4j: https://localhost:{tls_port}/db/other/")


def test_no_password_in_failures(fake):
    port, _, _ = fake
    texts = []
    for target in (f"neo4j://u:secretpw@127.0.0.1:{port}/movies", "neo4j://u:secretpw@:1/x", "neo4j://h:70000"):
        with pytest.raises(ValueError) as caught:
            nilvo.open(target)
        texts.append(str(caught.value))
    assert texts[0] == (f"connecting to Neo4j: neo4j: http://127.0.0.1:{port}/db/movies/tx/commit: "
                        "status code 401")
    assert texts[1] == ("connecting to Neo4j: neo4j target: neo4j://u:***@:1/x "
                        "(expected neo4j://[USER:PASS@]HOST[:7474][/DBNAME][?key=PROP])")
    assert not [text for text in texts if "secretpw" in text or "Basic" in text]
