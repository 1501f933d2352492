"""open over CloudWatch Logs served on loopback by moto's server through the
CloudWatch source's service script (groups, streams and events written
through its API relative to now; stopped when the module's tests end)."""

import pytest

import nilvo
from loopback import LoopbackServer, running
from needs import need_module
from refusals import refusal


@pytest.fixture(scope="module")
def port():
    need_module("moto", "the PyPI package moto[server]==5.2.5 (bash scripts/venv.sh 'moto[server]==5.2.5')")
    with running(LoopbackServer("nilvo-cwlogs/tests/server/moto_logs.py")) as server:
        yield server.port


@pytest.fixture
def credentials(monkeypatch, tmp_path):
    monkeypatch.setenv("HOME", str(tmp_path))
    for name in ("AWS_SESSION_TOKEN", "AWS_PROFILE", "AWS_REGION", "AWS_DEFAULT_REGION"):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv("AWS_ACCESS_KEY_ID", "AKTEST")
    monkeypatch.setenv("AWS_SECRET_ACCESS_KEY", "secret-key-never-shown")


def test_a_group_mounts_its_events_in_time_order(port, credentials):
    d = nilvo.open(f"cwl:app?since=1h&endpoint=http://127.0.0.1:{port}/")
    assert d.format == "cwlogs"
    texts = d.values("/entry::")
    assert texts[:2] == ["done", "  hello"] and texts[-1] == "{broken"
    assert sorted(texts[2:4]) == ["failed", "same time"]
    assert d.values("/entry/level::") == ["INFO", "ERROR"]
    assert d.values("/entry[1]::::group") == ["app"]
    assert d.values("/entry[1]::::stream") == ["web-1"]
    assert d.values("/entry[::level = 'ERROR']/tags/*::") == ["a", "b"]


def test_every_group_is_listed_and_read_on_entry(port, credentials):
    d = nilvo.open(f"cwl:?limit=10&endpoint=http://127.0.0.1:{port}/")
    assert d.nodes("/*") == ["////", "/fn", "/fn", "/b", "/app", "/big"]
    assert d.values("/b/entry::") == ["in a/b/"]
    assert len(d.values("/big/entry::")) == 10


def test_refusals_keep_the_keys_out(port, credentials, monkeypatch):
    assert refusal("cwl:app?since=1w") == (
        "reading CloudWatch Logs: cwlogs target: since=1w: not a duration (30m, 1h, 2d) or an ISO instant "
        "(expected cwl:[GROUP]?since=1h&filter=…&limit=N; a mount must be bounded — give it since= and/or limit=)")
    assert refusal("cwl:app?limit=1&region=evil.example/x").startswith(
        "reading CloudWatch Logs: cwlogs target: region=evil.example/x: not a region name")
    monkeypatch.delenv("AWS_ACCESS_KEY_ID")
    assert refusal(f"cwl:app?limit=1&endpoint=http://127.0.0.1:{port}/") == (
        "reading CloudWatch Logs: cloudwatch: no AWS credentials (env AWS_ACCESS_KEY_ID/… or ~/.aws/credentials)")
