"""open over Azure Log Analytics: the loopback fake of the query API in
nilvo-azlogs/tests/server answers each table's query and records it; the
token comes from AZURE_LOG_TOKEN or the stand-in of the command-line tool in
nilvo-azlogs/tests/tools named by NILVO_AZ."""

import json
import pathlib

import pytest

import nilvo
from loopback import LoopbackServer, running
from refusals import refusal

SERVER = "nilvo-azlogs/tests/server/loganalytics_server.py"
AZ = pathlib.Path(__file__).resolve().parents[2] / "nilvo-azlogs" / "tests" / "tools" / "az_token.py"


@pytest.fixture
def api(monkeypatch):
    monkeypatch.setenv("AZURE_LOG_TOKEN", "azure-token-0123456789")
    with running(LoopbackServer(SERVER)) as server:
        assert server.second_line() == "ready"
        yield server


def test_one_table_mounts_its_rows_as_entries(api):
    d = nilvo.open(f"azl:W?table=AppRequests&since=1h&endpoint=http://127.0.0.1:{api.port}")
    assert d.format == "azlogs"
    assert d.nodes("/*") == ["/entry[1]", "/entry[2]", "/entry[3]"]
    assert d.values("/entry[1]::ResultCode") == [500]
    assert d.values("/entry[*]::::table") == ["AppRequests"] * 3
    assert d.nodes("/entry[1]/Properties/*") == [
        "/entry[1]/Properties/a", "/entry[1]/Properties/region", "/entry[1]/Properties/tags"]
    assert d.values("/entry::region") == ["us", None, "eu"]
    (sent,) = json.loads(api.command("log"))
    assert sent["body"] == '{"query":"AppRequests | where TimeGenerated >= ago(1h) | sort by TimeGenerated asc"}'
    assert "azure-token-0123456789" not in repr(d)


def test_two_tables_and_the_tool_token(api, monkeypatch):
    monkeypatch.setenv("AZURE_LOG_TOKEN", "  ")
    monkeypatch.setenv("NILVO_AZ", str(AZ))
    d = nilvo.open(f"azl:W?table=AppRequests,AppTraces&limit=5&endpoint=http://127.0.0.1:{api.port}")
    assert d.nodes("/*") == ["/AppRequests", "/AppTraces"]
    assert d.nodes("/AppTraces/*") == ["/AppTraces/entry[1]"]
    assert d.values("/AppTraces/entry::") == ["started"]
    assert {r["authorization"] for r in json.loads(api.command("log"))} == {"Bearer tok-from-az"}
    monkeypatch.setenv("FAKE_AZ_MODE", "fail")
    assert refusal(f"azl:W?table=A&limit=1&endpoint=http://127.0.0.1:{api.port}") == (
        "reading Azure Monitor Logs: azure monitor: az account get-access-token: "
        "ERROR: Please run 'az login' to setup account.")
