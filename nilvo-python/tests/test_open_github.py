"""open over GitHub through a client named by NILVO_GH: the fake client of
nilvo-github/tests answers canned records in the service's shapes and logs
every request; one test runs the real, signed-out client."""

import base64
import json
import pathlib
import urllib.parse

import pytest

import nilvo
from needs import need_tool

FAKE = pathlib.Path(__file__).resolve().parents[2] / "nilvo-github" / "tests" / "fake_gh.py"


@pytest.fixture
def hub(tmp_path, monkeypatch):
    """answer(path, record): the fake client answers `path` with `record`; returns (answer, calls)."""
    monkeypatch.setenv("FAKE_GH_DIR", str(tmp_path))
    monkeypatch.setenv("NILVO_GH", str(FAKE))

    def answer(path, record):
        (tmp_path / (urllib.parse.quote(path, safe="-._~") + ".json")).write_text(json.dumps(record))

    def calls():
        log = tmp_path / "calls.log"
        return [json.loads(line)[1] for line in log.read_text().splitlines()] if log.exists() else []

    return answer, calls


def page(path, n=1):
    return f"{path}?per_page=100&page={n}"


def test_a_repository_mounts_its_sections_issues_and_files(hub):
    answer, calls = hub
    answer("/repos/o/r", {"name": "r", "full_name": "o/r", "owner": {"login": "o"}, "subscribers_count": 3,
                          "stargazers_count": 5, "created_at": "2011-01-26T19:01:12Z"})
    answer(page("/repos/o/r/issues"), [
        {"number": 2, "title": "Crash on start", "state": "open", "labels": [{"name": "bug"}]},
        {"number": 4, "title": "A pull", "pull_request": {}},
        {"number": 1, "title": "Typo", "state": "closed"},
    ])
    answer("/repos/o/r/contents/", [{"name": "README.md", "path": "README.md", "type": "file"}])
    answer("/repos/o/r/contents/README.md",
           {"encoding": "base64", "content": base64.encodebytes("# Hello\nworld\n".encode()).decode()})
    d = nilvo.open("github:o/r")
    assert d.format == "github"
    assert calls() == ["/repos/o/r"]
    assert d.nodes("/r/*") == ["/o/r/files", "/o/r/issues", "/o/r/pulls", "/o/r/releases"]
    assert d.values("/r/issues/*::title") == ["Crash on start", "Typo"]
    assert d.values("/r/issues/*[::state = 'open']::title") == ["Crash on start"]
    assert d.values("/r/files/README.md::") == ["# Hello\nworld\n"]
    assert d.values("/r::stars") == [5]
    # Read once: the second time asks the client nothing.
    asked = len(calls())
    assert d.values("/r/files/README.md::") == ["# Hello\nworld\n"]
    assert len(calls()) == asked


def test_refusals_name_the_target_and_the_client(hub, tmp_path, monkeypatch):
    with pytest.raises(ValueError, match="^connecting to GitHub: gh: no such user: nobody$"):
        nilvo.open("github:nobody")
    with pytest.raises(ValueError, match="^connecting to GitHub: gh: no such repository: o/r/more$"):
        nilvo.open("github:o/r/more")
    assert hub[1]()[-1] == "/repos/o/r%2Fmore"
    monkeypatch.setenv("NILVO_GH", str(tmp_path / "missing"))
    with pytest.raises(ValueError) as raised:
        nilvo.open("github:")
    assert str(raised.value) == (f"connecting to GitHub: gh: running {tmp_path / 'missing'}: "
                                 "No such file or directory (is `gh auth login` done?)")


def test_the_real_client_signed_out_says_so(tmp_path, monkeypatch):
    need_tool("gh", "gh")
    for name in ("GH_TOKEN", "GITHUB_TOKEN", "GH_ENTERPRISE_TOKEN", "GITHUB_ENTERPRISE_TOKEN", "NILVO_GH"):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv("GH_CONFIG_DIR", str(tmp_path / "config"))
    monkeypatch.setenv("HOME", str(tmp_path))
    with pytest.raises(ValueError) as raised:
        nilvo.open("github:")
    message = str(raised.value)
    assert message.startswith("connecting to GitHub: gh: api /rate_limit: ")
    # The client's own words, whichever sign-in hint it prints without a terminal.
    assert "GH_TOKEN" in message.split("api /rate_limit: ", 1)[1].rsplit(" (is", 1)[0]
    assert message.endswith(" (is `gh auth login` done?)")
