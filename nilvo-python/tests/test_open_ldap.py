"""open over an LDAP directory that these tests start on loopback (the slapd
script of the LDAP source's tests, stopped when the module's tests end): the
entry tree named by RDNs, attributes, object classes as traits, the built-in
attributes and the reference attributes, and no password in any text."""

import pytest

import nilvo
from loopback import LoopbackServer, running
from needs import need_tool

BASE = "dc=example,dc=org"


class Server(LoopbackServer):
    def __init__(self):
        super().__init__("nilvo-ldap/tests/server/slapd_server.py")

    def target(self, user_info="cn=reader,dc=example,dc=org:secret@", base=BASE, port=None, scheme="ldap"):
        return f"{scheme}://{user_info}127.0.0.1:{port or self.port}/{base}"

    @property
    def tls_port(self):
        return int(self.second_line().split(" ")[0])


@pytest.fixture(scope="module")
def server():
    need_tool("slapd", "slapd")
    need_tool("openssl", "openssl")
    with running(Server()) as server:
        yield server


def test_the_subtree_mounts_as_entries_named_by_rdn(server):
    d = nilvo.open(server.target())
    assert d.format == "ldap"
    assert sorted(d.nodes("/*")) == sorted(f"{rdn},{BASE}" for rdn in
                                           ("cn=reader", "ou=people", "ou=groups", "ou=big", "ou=locked"))
    # An RDN holds "=", so a step names it quoted.
    assert sorted(uid for uid in d.values('/"ou=people"/*::uid') if uid) == ["ann", "bob", "carl"]
    assert d.nodes('/"ou=people"/*[::uid = "ann"]') == [f"uid=ann,ou=people,{BASE}"]
    assert d.values('/"ou=people"/"uid=bob"::mail') == ["bob@example.org"]
    assert d.values('/"ou=people"/"uid=ann"::mail') == [["ann@example.org", "ann.a@example.org"]]
    assert d.values('/"ou=people"/"uid=bob"::jpegPhoto') == ["<6 bytes>"]
    assert d.values('/"ou=people"/"uid=bob"::OBJECTCLASS') == ["inetOrgPerson"]
    assert d.values('/"ou=people"/"uid=bob"::::dn') == [f"uid=bob,ou=people,{BASE}"]
    assert d.value('/"ou=people"/"uid=bob"::::n-attrs') > 6
    assert sorted(d.nodes('/"ou=people"/*<inetorgperson>')) == [f"uid={u},ou=people,{BASE}" for u in ("ann", "bob", "carl")]
    # cn=quiet's object classes are hidden from the reader.
    assert d.nodes('/"ou=people"/*<person>') == [f"cn=Doe\\2C Ann,ou=people,{BASE}"]


def test_reference_attributes_are_followed(server):
    d = nilvo.open(server.target())
    team = '/"ou=groups"/"cn=team"'
    # The third member does not exist; the first is the one "::member-->" follows.
    assert d.nodes(team + "->member") == [f"uid=ann,ou=people,{BASE}", f"uid=bob,ou=people,{BASE}"]
    assert d.nodes(team + "::member-->") == [f"uid=ann,ou=people,{BASE}"]
    assert d.values('/"ou=people"/"uid=ann"::manager-->::cn') == ["Bob"]
    assert sorted(d.nodes('/"ou=people"/"uid=ann"<-*')) == [f"cn=team,ou=groups,{BASE}", f"uid=carl,ou=people,{BASE}"]
    assert d.nodes('/"ou=people"/"uid=bob"<-seealso') == [f"uid=bob,ou=people,{BASE}"]


def test_an_anonymous_mount_reads_where_the_server_lets_it(server):
    d = nilvo.open(server.target(user_info=""))
    assert d.nodes('/"ou=people"/*[::uid = "carl"]') == [f"uid=carl,ou=people,{BASE}"]


def test_no_text_shows_the_password(server):
    d = nilvo.open(server.target())
    assert "secret" not in repr(d)
    failures = {
        server.target(user_info="cn=reader,dc=example,dc=org:wrong-secret@"):
            "connecting to LDAP: ldap: bind failed: LDAP operation result: rc=49 (invalidCredentials), "
            'dn: "", text: ""',
        server.target(base="ou=hidden," + BASE):
            "connecting to LDAP: ldap: bind failed: base DN not found or not readable: ou=hidden," + BASE,
        # The client's text is said once.
        server.target(port=1): "connecting to LDAP: ldap: Can't contact LDAP server",
        "ldap://cn=reader:secret@127.0.0.1/": "connecting to LDAP: ldap target: ldap://cn=reader:***@127.0.0.1/ "
                                              "(expected ldap://[USER:PASS@]HOST[:PORT]/BASE_DN)",
    }
    for target, message in failures.items():
        with pytest.raises(ValueError) as caught:
            nilvo.open(target)
        assert str(caught.value) == message
        assert "secret" not in str(caught.value)
    # The server's certificate comes from the tests' own CA, which no setting reachable from here can trust.
    with pytest.raises(ValueError) as caught:
        nilvo.open(server.target(scheme="ldaps", port=server.tls_port))
    assert str(caught.value).startswith("connecting to LDAP: ldap: Can't contact LDAP server")
    assert "secret" not in str(caught.value)
    # A listing past the server's size limit is the run's error.
    with pytest.raises(ValueError) as caught:
        d.nodes('/"ou=big"/*')
    assert "ldap: listing under ou=big,dc=example,dc=org: LDAP operation result: rc=4 (sizeLimitExceeded)" in str(
        caught.value)


def test_mounted_beside_a_document(server, work):
    work("fleet.json", '{"users": [{"name": "ann"}]}')
    m = nilvo.mount(["fleet.json", server.target()])
    assert m.nodes("/*") == ["/fleet", f"/{BASE}"]  # named by the base DN, never the password
    assert m.nodes('/*/"ou=people"/*[::uid = "ann"]') == [f"/{BASE}/ou=people/uid=ann"]
    # The members live outside the mounted subtree: reached by reference, they
    # have no parents, and their locators still start with the mount's name.
    groups = f"ou=groups,{BASE}"
    m = nilvo.mount(["fleet.json", server.target(base=groups)])
    assert m.nodes(f'/"{groups}"/"cn=team"->member') == [f"/{groups}/uid=ann", f"/{groups}/uid=bob"]


@pytest.mark.parametrize("hop_first", [True, False])
def test_a_referenced_entry_has_its_parent_whatever_ran_first(server, work, hop_first):
    work("fleet.json", "{}")
    m = nilvo.mount(["fleet.json", server.target()])
    queries = [(f'/"{BASE}"/"ou=groups"/"cn=team"->member', [f"/{BASE}/ou=people/uid=ann", f"/{BASE}/ou=people/uid=bob"]),
               (f'/"{BASE}"/"ou=people"/*[::uid]', [f"/{BASE}/ou=people/uid={u}" for u in ("ann", "bob", "carl")])]
    if not hop_first:
        queries.reverse()
    for query, nodes in queries:
        assert sorted(m.nodes(query)) == nodes, query
