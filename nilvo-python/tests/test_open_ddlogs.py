"""open over Datadog Logs: the loopback fake of the logs search API in
nilvo-ddlogs/tests/fake_api serves hand-written events and records each
request."""

import json

import pytest

import nilvo
from loopback import LoopbackServer, running
from refusals import refusal

# The fake holding e1 and e2 (held_events_api.py), the case files' events too.
SERVER = "nilvo-ddlogs/tests/fake_api/held_events_api.py"
API_KEY = "dd-api-0123456789"
APP_KEY = "dd-app-9876543210"


@pytest.fixture
def api(monkeypatch):
    monkeypatch.setenv("DD_API_KEY", API_KEY)
    monkeypatch.setenv("DD_APP_KEY", APP_KEY)
    with running(LoopbackServer(SERVER)) as server:
        assert server.second_line() == "ready"
        yield server


def test_a_window_mounts_its_events_in_time_order(api):
    d = nilvo.open(f"ddl:?since=1h&query=service:web&endpoint=http://127.0.0.1:{api.port}")
    assert d.format == "ddlogs"
    assert d.values("/entry::") == ["request served", "upstream timed out"]
    assert d.values("/entry/tags/env::") == ["qa", "prod"]
    assert d.values("/entry/http/status_code::") == [200, 504]
    assert d.values("/entry[::status = 'error']::trace") == ["98765"]
    assert d.values("/entry::::id") == ["e1", "e2"]
    assert d.values("/entry::::severity") == [200, 500]
    sent = json.loads(api.command("log"))
    assert [r["body"] for r in sent] == [
        '{"filter":{"from":"now-1h","to":"now","query":"service:web"},"page":{"limit":1000},"sort":"timestamp"}']
    assert API_KEY not in repr(d) and APP_KEY not in repr(d)


def test_failures_never_show_the_keys(api):
    assert api.command("status 403") == "ok"
    message = refusal(f"ddl:?since=1h&endpoint=http://127.0.0.1:{api.port}")
    assert message == (f"reading Datadog Logs: datadog: logs/events/search: "
                       f"http://127.0.0.1:{api.port}/api/v2/logs/events/search: status code 403")
    assert API_KEY not in message and APP_KEY not in message
    # A redirect is not followed (the keys stay with the endpoint given): its status is the answer.
    assert api.command("status 302") == "ok"
    assert refusal(f"ddl:?since=1h&endpoint=http://127.0.0.1:{api.port}") == (
        f"reading Datadog Logs: datadog: logs/events/search: "
        f"http://127.0.0.1:{api.port}/api/v2/logs/events/search: status code 302")
    assert refusal("ddl:?since=1h&endpoint=http://192.0.2.1") == (
        "reading Datadog Logs: ddlogs target: endpoint=http://192.0.2.1: must be https (http only to a loopback "
        "host) (expected ddl:?since=1h&query=…&limit=N; a mount must be bounded — give it since= and/or limit=)")
