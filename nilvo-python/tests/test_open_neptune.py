"""open over a Neptune graph served by the source's loopback fake
(nilvo-neptune/tests/server/neptune_server.py, every signature checked with
botocore), the credentials in the environment and HOME a scratch folder."""

import pytest

import nilvo
from loopback import LoopbackServer, running

KEY = "AKNEPTUNE"
SECRET = "neptune-secret"


@pytest.fixture(scope="module")
def port():
    with running(LoopbackServer("nilvo-neptune/tests/server/neptune_server.py")) as server:
        assert server.second_line() == "ready"
        yield server.port


@pytest.fixture
def credentials(monkeypatch, tmp_path):
    monkeypatch.setenv("HOME", str(tmp_path))
    monkeypatch.setenv("AWS_ACCESS_KEY_ID", KEY)
    monkeypatch.setenv("AWS_SECRET_ACCESS_KEY", SECRET)
    monkeypatch.delenv("AWS_SESSION_TOKEN", raising=False)


def test_labels_nodes_and_hops(port, credentials):
    d = nilvo.open(f"neptune://?endpoint=http://127.0.0.1:{port}/main&region=us-east-1&key=name")
    assert d.format == "neptune"
    assert d.nodes("/*") == ["/Movie", "/Person"]
    assert d.values("/Person/Ann::born") == [1970]
    assert d.nodes("/Movie/Heat::director-->Person") == ["/Person/Ann"]
    assert d.values("/Person::::n-rows") == [2]


def test_failures_hold_no_secret(port, credentials, monkeypatch):
    texts = []
    monkeypatch.setenv("AWS_SECRET_ACCESS_KEY", "wrong-" + SECRET)
    for target in (f"neptune://?endpoint=http://127.0.0.1:{port}/main&region=us-east-1",
                   "neptune://?endpoint=http://10.0.0.1", "neptune://"):
        with pytest.raises(ValueError) as caught:
            nilvo.open(target)
        texts.append(str(caught.value))
    assert texts[0] == "connecting to Neptune: neptune: 403: signature mismatch"
    assert texts[1] == ("connecting to Neptune: neptune: endpoint=http://10.0.0.1: must be https "
                        "(http only to a loopback host)")
    assert not [text for text in texts if SECRET in text or KEY in text or "Signature" in text]
