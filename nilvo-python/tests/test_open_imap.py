"""open over an IMAP account on a dovecot that these tests start on loopback
(the server script of the IMAP source's tests, stopped when the module's tests
end), reached through the real curl: folders, messages by UID, header fields,
bodies, the built-in attributes, TLS, and no password in any text."""

import pytest

import nilvo
from loopback import LoopbackServer, running
from needs import need_tool


class Server(LoopbackServer):
    def __init__(self):
        super().__init__("nilvo-imap/tests/server/dovecot_server.py")

    @property
    def tls_port(self):
        return int(self.second_line().split(" ")[0])

    @property
    def ca_file(self):
        return self.second_line().split(" ", 1)[1] + "/ca.crt"


@pytest.fixture(scope="module")
def server():
    need_tool("dovecot", "dovecot-imapd")
    need_tool("curl", "curl")
    need_tool("openssl", "openssl")
    with running(Server()) as server:
        yield server


@pytest.fixture
def login(monkeypatch):
    monkeypatch.setenv("NILVO_IMAP_USER", "tester")
    monkeypatch.setenv("NILVO_IMAP_PASS", "secret")
    monkeypatch.delenv("CURL_CA_BUNDLE", raising=False)


def test_a_folder_mounts_its_messages_by_uid(server, login):
    d = nilvo.open(f"imap://127.0.0.1:{server.port}/INBOX")
    assert d.format == "imap"
    assert d.nodes("/*") == ["/INBOX"]
    assert d.nodes("/INBOX/*") == ["/INBOX/1", "/INBOX/2", "/INBOX/7"]
    assert d.values("/INBOX/*::subject") == ["Hello", "Invoice", "café"]
    assert d.nodes('/INBOX/*[::subject = "Invoice"]') == ["/INBOX/2"]
    assert d.values("/INBOX/*::Subject") == [None, None, None]
    epoch = d.value("/INBOX/1::::epoch")
    assert type(epoch) is int and epoch == 1057049557
    assert d.values("/INBOX/*::::uid") == [1, 2, 7]
    assert d.value("/INBOX::::n-messages") == 3
    assert d.value("/INBOX/1::") == "a\nb\rc"
    assert d.value("/INBOX/2::") == "second\n"


def test_the_whole_account_lists_every_folder(server, login):
    d = nilvo.open(f"imap://127.0.0.1:{server.port}")
    assert sorted(d.nodes("/*")) == ["/INBOX", "/INBOX/Sub", "/Sent Items"]
    assert d.values('/"Sent Items"/*::subject') == ["sent"]
    assert d.nodes('/"INBOX/Sub"/*') == ["/INBOX/Sub/9"]


def test_a_folder_the_account_lacks_is_refused(server, login):
    with pytest.raises(ValueError) as caught:
        nilvo.open(f"imap://127.0.0.1:{server.port}/Nope")
    assert str(caught.value) == "connecting to IMAP: imap: no such folder: Nope"


def test_imaps_checks_the_certificate(server, login, monkeypatch):
    target = f"imaps://127.0.0.1:{server.tls_port}/INBOX"
    with pytest.raises(ValueError) as caught:
        nilvo.open(target)
    assert str(caught.value) == "connecting to IMAP: imap: curl exit 60: "
    monkeypatch.setenv("CURL_CA_BUNDLE", server.ca_file)
    assert nilvo.open(target).nodes("/INBOX/*") == ["/INBOX/1", "/INBOX/2", "/INBOX/7"]


def test_no_text_shows_the_password(server, login, monkeypatch):
    monkeypatch.setenv("NILVO_IMAP_PASS", "wrong-secret")
    with pytest.raises(ValueError) as caught:
        nilvo.open(f"imap://127.0.0.1:{server.port}/INBOX")
    assert str(caught.value) == "connecting to IMAP: imap: curl exit 67: "
    with pytest.raises(ValueError) as caught:
        nilvo.open(f"imap://tester:secret@127.0.0.1:{server.port}/INBOX")
    assert "secret" not in str(caught.value)
    assert "***" in str(caught.value)


@pytest.fixture(scope="module")
def large_server():
    need_tool("dovecot", "dovecot-imapd")
    need_tool("curl", "curl")
    need_tool("openssl", "openssl")
    with pytest.MonkeyPatch.context() as patch:
        patch.setenv("NILVO_DOVECOT_MAIL", "large")
        started = Server()
    with running(started) as server:
        yield server


def test_large_bodies_many_messages_and_encoded_names(large_server, login):
    # What curl's trace would cut: a 6 MB message, 20,000 UIDs; names and
    # header words decoded as the mail files decode them.
    d = nilvo.open(f"imap://127.0.0.1:{large_server.port}")
    assert sorted(d.nodes("/*")) == ["/Entwürfe", "/INBOX", "/Many"]
    assert d.value("/Many::::n-messages") == 20000
    assert d.nodes("/Many/*")[-1] == "/Many/20000"
    assert d.values("/INBOX/*::subject") == ["Große Datei", "caféé"]
    body = d.value("/INBOX/1::")
    assert len(body) > 6_000_000 and 'filename="data.bin"' in body
    assert d.values("/Entwürfe/*::subject") == ["draft"]
