"""open and mount over a Memgraph database served by the source's loopback
Bolt fake (nilvo-memgraph/tests/server/bolt_fake.py). The official Neo4j
Python driver reads the same fake first, so the fake's Bolt is a real
client's Bolt."""

import datetime

import pytest

import nilvo
from loopback import LoopbackServer, running
from needs import need_module


@pytest.fixture(scope="module")
def fake():
    with running(LoopbackServer("nilvo-memgraph/tests/server/bolt_fake.py")) as server:
        yield server.port


def test_the_fake_answers_the_official_driver(fake):
    neo4j = need_module("neo4j", "neo4j==6.4.1")
    with neo4j.GraphDatabase.driver(f"bolt://127.0.0.1:{fake}", auth=("u", "p")) as driver:
        with driver.session(database="memgraph") as session:
            labels = [r["l"] for r in session.run("MATCH (n) UNWIND labels(n) AS l RETURN DISTINCT l ORDER BY l")]
            people = [r["m"] for r in session.run("MATCH (m:`Person`) RETURN m ORDER BY m.`name`")]
            hops = [(r["r"].type, r["m"]["name"]) for r in session.run(
                "MATCH (n)-[r]->(m) WHERE id(n) = 1 RETURN r, m ORDER BY type(r), id(m)")]
        with driver.session(database="n450") as session:
            big = [r["m"]["name"] for r in session.run("MATCH (m:`N`) RETURN m ORDER BY m.`name`")]
    assert labels == ["A", "B", "Movie", "Person"]
    assert [p.get("name") for p in people] == ["Ada", "Bob", None]
    ada = people[0]
    assert ada.labels == {"Person"}
    assert str(ada["born"]) == "1815-12-10"
    assert ada["met"].utcoffset() == datetime.timedelta(hours=1)
    assert ada["met"].isoformat() == "2024-03-01T10:00:00.000000000+01:00"
    assert (ada["wait"].months, ada["wait"].days) == (1, 0)
    assert str(people[1]["at"]) == "12:00:00.500000000"
    assert hops == [("ACTED_IN", "Film"), ("KNOWS", "Bob")]
    assert len(big) == 450 and big[-1] == "n000449"
    with pytest.raises(neo4j.exceptions.Neo4jError):
        with neo4j.GraphDatabase.driver(f"bolt://127.0.0.1:{fake}", auth=("u", "wrong")) as driver:
            driver.verify_connectivity()


def test_labels_nodes_values_and_hops(fake):
    g = nilvo.open(f"memgraph://u:p@127.0.0.1:{fake}?key=name")
    assert g.format == "memgraph"
    assert g.nodes("/*") == ["/A", "/B", "/Movie", "/Person"]
    assert g.values("/Person/*::name") == ["Ada", "Bob", None]
    assert g.nodes("/Person/-5") == ["/Person/-5"]
    assert g.nodes("/Person/Ada->KNOWS") == ["/Person/Bob"]
    assert g.nodes("/Person/Ada::likes-->Movie") == ["/Movie/Film"]
    assert g.values("/Person/Ada::met") == ["2024-03-01T10:00:00+01:00"]
    assert g.values("/Person/Ada::wait") == [[2629800, 0]]
    assert g.values("/Person::::n-rows") == [3]


def test_failures_hold_no_password(fake):
    texts = []
    for target in (f"memgraph://u:secretpw@127.0.0.1:{fake}", "memgraph://u:secretpw@", "MEMGRAPH://h"):
        with pytest.raises(ValueError) as caught:
            nilvo.open(target)
        texts.append(str(caught.value))
    # The fake quotes the refused password; the message shows it hidden.
    assert texts[0] == ("connecting to Memgraph: memgraph: Neo4j error "
                        "`Memgraph.ClientError.Security.Unauthenticated`: Authentication failure (password '***')")
    assert texts[1] == ("connecting to Memgraph: memgraph target: memgraph://u:***@ "
                        "(expected memgraph://[USER:PASS@]HOST[:7687][?key=PROP])")
    assert not [text for text in texts if "secretpw" in text]
