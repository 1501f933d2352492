"""open over a Redis server that these tests start on loopback (the server
script of the Redis tests, its database 5 seeded from source_seed.redis beside
it, stopped when the module's tests end)."""

import datetime
import subprocess

import pytest

import nilvo
from loopback import LoopbackServer, running
from needs import need_tool


class Server(LoopbackServer):
    def __init__(self):
        super().__init__("nilvo-redis/tests/server/redis_server.py")
        self.failure = self.second_line()
        if self.port:
            tls_port, self.dir, self.password = self.failure.split(" ")
            self.tls_port = int(tls_port)

    def target(self, rest="", scheme="redis", password=None, port=None):
        return f"{scheme}://:{password or self.password}@127.0.0.1:{port or self.port}/5{rest}"

    def cli(self, *command):
        done = subprocess.run(["redis-cli", "-h", "127.0.0.1", "-p", str(self.port), "-a", self.password,
                               "--no-auth-warning", "-n", "5", *command], capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        return done.stdout.strip()


@pytest.fixture(scope="module")
def server():
    need_tool("redis-server", "redis-server")
    need_tool("openssl", "openssl")
    with running(Server()) as server:
        yield server


def test_keys_mount_as_a_tree_with_values_by_type(server):
    d = nilvo.open(server.target())
    assert d.format == "redis"
    assert d.nodes("/user/*") == ["/user/1", "/user/2"]
    assert d.values("/user/1::name") == ["Ann"]
    assert d.nodes("/user/1/*") == ["/user/1/tags", "/user/1/age", "/user/1/name"]
    assert d.values("/user/1/tags/*::") == ["a", "b"]
    assert d.values("/user/1::::key") == ["user:1"]
    assert d.values("/user/1::::type") == ["hash"]
    assert d.values("/plain::") == ["hello"]
    # A string holding JSON walks as its object; numbers stay texts.
    assert d.values("/doc::b") == [1]
    assert d.values("/doc/a/*::") == [True]
    assert d.values("/n42::") == ["42"]
    assert d.values("/board/*::::score") == [1.0, 2.0]
    # The entry id's milliseconds; the instant carries no offset, handed over as UTC.
    assert d.values("/events/1500-3::::ts") == [
        datetime.datetime(1970, 1, 1, 0, 0, 1, 500000, tzinfo=datetime.timezone.utc)]
    assert d.values("/events/1500-3/*::") == ["2", "1", "3"]


def test_time_to_live_and_references(server):
    d = nilvo.open(server.target())
    assert d.values("/user/1::::ttl") == [None]
    server.cli("EXPIRE", "user:1", "90")
    try:
        [ttl] = d.values("/user/1::::ttl")
        assert isinstance(ttl, datetime.timedelta) and datetime.timedelta(0) < ttl <= datetime.timedelta(seconds=90)
    finally:
        server.cli("PERSIST", "user:1")
    assert d.nodes("/order/7::owner-->user") == ["/user/1"]
    assert d.nodes("/order/*::owner-->user") == ["/user/1", "/user/2"]


def test_the_scan_pattern_and_tls(server, monkeypatch):
    assert nilvo.open(server.target("?scan=user:*")).nodes("/*") == ["/user"]
    assert nilvo.open(server.target("?scan=nothing*")).nodes("/*") == []
    monkeypatch.setenv("SSL_CERT_FILE", server.dir + "/ca.crt")
    tls = nilvo.open(server.target(scheme="rediss", port=server.tls_port))
    assert tls.values("/user/2::name") == ["Bob"]


def test_failures_name_no_password(server):
    with pytest.raises(ValueError) as caught:
        nilvo.open(server.target(password="not-the-pw"))
    assert str(caught.value).startswith("connecting to Redis: redis: WRONGPASS")
    assert "not-the-pw" not in str(caught.value)
    # Only "redis://" and "rediss://" reach the source; a URL it cannot read is the client's refusal.
    with pytest.raises(ValueError) as caught:
        nilvo.open("redis://u:secret@/0")
    assert str(caught.value).startswith("connecting to Redis: redis: invalid URL: ")
    assert "secret" not in str(caught.value)


def test_mounted_beside_a_document(server, work):
    work("fleet.json", '{"users": [{"name": "Ann"}, {"name": "Zed"}]}')
    m = nilvo.mount(["fleet.json", server.target()])
    assert m.nodes("/*") == ["/fleet", "/5"]  # named by the database, never the password
    assert m.nodes('/5/user/*[::name = "Ann"]') == ["/5/user/1"]
    # A value match joins the two sources on the user's name, either way round.
    assert m.nodes("/5/user/*[::name=>(/fleet/users/*::name)]") == ["/5/user/1"]
    assert m.nodes("/fleet/users/*[::name=>(/5/user/*::name)]") == ["/fleet/users/0"]


def test_a_type_the_acl_refuses_fails_every_read_until_one_succeeds(server):
    server.cli("ACL", "SETUSER", "notype", "reset", "on", ">notype-pw", "~*", "+@all", "-type")
    try:
        d = nilvo.open(f"redis://notype:notype-pw@127.0.0.1:{server.port}/5")
        for query in ("/user/1::name", "/user/1::name", "/user/1/*", "/plain::"):
            with pytest.raises(ValueError) as caught:
                d.values(query)
            assert str(caught.value).startswith("refused: redis: TYPE "), (query, str(caught.value))
        server.cli("ACL", "SETUSER", "notype", "+type")
        assert d.values("/user/1::name") == ["Ann"]
        assert d.values("/plain::") == ["hello"]
    finally:
        server.cli("ACL", "DELUSER", "notype")
