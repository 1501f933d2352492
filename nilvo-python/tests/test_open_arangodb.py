"""open over an ArangoDB database served by the source's loopback fake
(nilvo-arangodb/tests/server/arango_server.py: people ann, bob, cat; orders
o1, o2; knows edges), started for this module's tests."""

import pytest

import nilvo
from loopback import LoopbackServer, running


@pytest.fixture(scope="module")
def port():
    with running(LoopbackServer("nilvo-arangodb/tests/server/arango_server.py")) as server:
        assert server.second_line() == "ready"
        yield server.port


def test_collections_documents_fields_and_hops(port):
    d = nilvo.open(f"arango://reader:pw@127.0.0.1:{port}/shop")
    assert d.format == "arangodb"
    assert d.nodes("/*") == ["/orders", "/people"]
    assert d.values('/people/ann::"address/city"') == ["Oslo"]
    assert d.values("/people/*::name") == ["Ann", "Bob", "Cat"]
    assert d.values("/people::::n-rows") == [3]
    assert d.values("/people/ann/tags/*::deep") == [None, 1]
    assert d.values("/people/ann::tags") == [["x", "{\"deep\":1}"]]
    assert d.nodes("/orders/o1::buyer-->people") == ["/people/ann"]
    assert d.values("/people/..::::edge-collections") == [["knows"]]
    assert d.nodes("/people/ann->knows") == ["/people/bob", "/h1"]
    assert d.nodes("/people/bob<-*") == ["/people/ann"]


def test_the_password_shows_nowhere(port, monkeypatch):
    monkeypatch.setenv("NILVO_ARANGO_PASS", "pw")
    d = nilvo.open(f"arango://reader@127.0.0.1:{port}/shop")
    assert d.values("/people/bob::::id") == ["people/bob"]
    failures = []
    for target in (f"arango://reader:secretpw@127.0.0.1:{port}/shop", "arango://u:secretpw@h",
                   "arango+s://u:secretpw@127.0.0.1:1/db"):
        with pytest.raises(ValueError) as caught:
            nilvo.open(target)
        failures.append(str(caught.value))
    assert failures[0] == (f"connecting to ArangoDB: arangodb: http://127.0.0.1:{port}/_db/shop/_api/collection: "
                           "status code 401")
    assert failures[1] == ("connecting to ArangoDB: arangodb target: arango://u:***@h "
                           "(expected arango://[USER:PASS@]HOST[:8529]/DB)")
    assert failures[2].startswith("connecting to ArangoDB: arangodb: https://127.0.0.1:1/_db/db/_api/collection: ")
    assert not [text for text in failures if "secretpw" in text or "Basic" in text]
