"""open over Cloud Logging through a gcloud named by NILVO_GCLOUD: the fake
tool of nilvo-gcplogs/tests prints canned LogEntry records and logs its
argument lists."""

import json
import pathlib

import pytest

import nilvo
from refusals import refusal

FAKE = pathlib.Path(__file__).resolve().parents[2] / "nilvo-gcplogs" / "tests" / "fake_gcloud.py"

ENTRIES = [
    {"timestamp": "2024-05-01T10:00:02Z", "severity": "ERROR", "insertId": "c",
     "logName": "projects/p/logs/run.googleapis.com%2Frequests",
     "httpRequest": {"requestMethod": "GET", "requestUrl": "/x", "status": 500},
     "labels": {"env": "prod"}},
    {"timestamp": "2024-05-01T10:00:00Z", "severity": "INFO", "insertId": "a",
     "jsonPayload": {"message": "started", "worker": {"id": 3}}, "labels": {"env": "dev"}},
    {"timestamp": "2024-05-01T10:00:01Z", "textPayload": "plain line"},
    {"severity": "INFO", "textPayload": "no time, left out"},
]


@pytest.fixture
def gcloud(tmp_path, monkeypatch):
    """Writes the fake's answer; returns the argument lists logged so far."""
    monkeypatch.setenv("FAKE_GCLOUD_DIR", str(tmp_path))
    monkeypatch.setenv("NILVO_GCLOUD", str(FAKE))
    (tmp_path / "answer.json").write_text(json.dumps(ENTRIES))

    def calls():
        log = tmp_path / "calls.log"
        return [json.loads(line) for line in log.read_text().splitlines()] if log.exists() else []

    return calls


def test_a_window_mounts_its_entries_in_time_order(gcloud):
    d = nilvo.open("gcl:p?since=1h")
    assert d.format == "gcplogs"
    assert d.values("/entry::") == ["started", "plain line", "GET /x 500"]
    assert d.values("/entry/labels/env::") == ["dev", "prod"]
    assert d.values("/entry[::severity = 'ERROR']/httpRequest/status::") == [500]
    assert d.values("/entry[1]/worker/id::") == [3]
    assert d.values("/entry[3]::logName") == ["run.googleapis.com/requests"]
    assert d.values("/entry[3]::::severity") == [500]
    assert d.values("/entry[3]::::log") == ["projects/p/logs/run.googleapis.com%2Frequests"]
    assert d.nodes("/entry[1]/*") == ["/entry[1]/message", "/entry[1]/worker", "/entry[1]/labels"]
    assert gcloud() == [["logging", "read", "", "--project", "p", "--format=json", "--freshness=1h"]]


def test_order_desc_lists_newest_first(gcloud):
    assert nilvo.open("gcl:p?limit=5&order=desc").values("/entry::") == ["GET /x 500", "plain line", "started"]
    assert gcloud()[-1][-1] == "--limit=5"


def test_refusals_name_the_target_under_the_label(gcloud, tmp_path, monkeypatch):
    assert refusal("gcl:p") == (
        "reading Cloud Logging: gcplogs target: gcl:p: unbounded — a busy project holds more logs than you want to "
        "snapshot (expected gcl:PROJECT?since=1h&filter=…&limit=N; a mount must be bounded — give it since= and/or "
        "limit=)")
    assert gcloud() == []
    (tmp_path / "answer.err").write_text("ERROR: (gcloud.logging.read) PERMISSION_DENIED\n")
    assert refusal("gcl:p?limit=1") == "reading Cloud Logging: gcloud: ERROR: (gcloud.logging.read) PERMISSION_DENIED"
    monkeypatch.setenv("NILVO_GCLOUD", str(tmp_path / "missing"))
    assert refusal("gcl:p?limit=1") == (
        f"reading Cloud Logging: gcloud: running {tmp_path / 'missing'}: No such file or directory")
