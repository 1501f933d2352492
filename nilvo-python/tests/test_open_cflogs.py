"""open over Cloudflare Logpull: the loopback fake of the Logpull API in
nilvo-cflogs/tests/server serves request-log lines and records each request."""

import json

import pytest

import nilvo
from loopback import LoopbackServer, running
from refusals import refusal

SERVER = "nilvo-cflogs/tests/server/logpull_server.py"
TOKEN = "cf-token-0123456789"


@pytest.fixture
def api(monkeypatch):
    monkeypatch.setenv("CLOUDFLARE_API_TOKEN", TOKEN)
    with running(LoopbackServer(SERVER)) as server:
        assert server.second_line() == "ready"
        yield server


def test_a_zone_window_mounts_its_requests_in_time_order(api):
    d = nilvo.open(f"cfl:Z?since=1h&endpoint=http://127.0.0.1:{api.port}")
    assert d.format == "cflogs"
    assert d.nodes("/*") == ["/entry[1]", "/entry[2]"]
    assert d.values("/entry[1]::ray") == ["r1"]
    assert d.values("/entry[*]::") == ["GET h/a 200", "POST h/b 503"]
    assert d.values("/entry[2]::::zone") == ["Z"]
    assert d.values("/entry[::::cache = 'miss']::ClientIP") == ["192.0.2.2"]
    (sent,) = json.loads(api.command("log"))
    assert sent["path"] == "/client/v4/zones/Z/logs/received"
    assert sent["authorization"] == f"Bearer {TOKEN}"
    assert "&timestamps=rfc3339&fields=RayID,EdgeStartTimestamp," in sent["query"]


def test_refusals_never_show_the_token(api):
    assert refusal("cfl:Z") == (
        "reading Cloudflare logs: cflogs target: cfl:Z: no since= — the edge keeps a rolling window, name the slice "
        "you want (expected cfl:ZONE_ID?since=1h&limit=N; Logpull wants a time range — since= is mandatory)")
    assert api.command("status 400") == "ok"
    message = refusal(f"cfl:Z?since=1h&endpoint=http://127.0.0.1:{api.port}")
    assert message == (f"reading Cloudflare logs: cloudflare logs: logs/received: "
                       f"http://127.0.0.1:{api.port}/client/v4/zones/Z/logs/received: status code 400")
    assert TOKEN not in message
