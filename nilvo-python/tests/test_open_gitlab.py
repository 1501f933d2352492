"""open over GitLab through a client named by NILVO_GLAB: the fake client of
nilvo-gitlab/tests answers canned records in the service's shapes and logs
every request."""

import base64
import json
import pathlib
import urllib.parse

import pytest

import nilvo

FAKE = pathlib.Path(__file__).resolve().parents[2] / "nilvo-gitlab" / "tests" / "fake_glab.py"


@pytest.fixture
def lab(tmp_path, monkeypatch):
    """answer(path, record): the fake client answers `path` with `record`; returns (answer, calls)."""
    monkeypatch.setenv("FAKE_GLAB_DIR", str(tmp_path))
    monkeypatch.setenv("NILVO_GLAB", str(FAKE))

    def answer(path, record):
        (tmp_path / (urllib.parse.quote(path, safe="-._~") + ".json")).write_text(json.dumps(record))

    def calls():
        log = tmp_path / "calls.log"
        return [json.loads(line)[1] for line in log.read_text().splitlines()] if log.exists() else []

    return answer, calls


def page(path, n=1):
    return f"{path}{'&' if '?' in path else '?'}per_page=100&page={n}"


def test_a_project_mounts_its_sections_issues_pipelines_and_files(lab):
    answer, calls = lab
    answer("projects/g%2Fp", {"name": "p", "path_with_namespace": "g/p", "namespace": {"kind": "group"},
                              "default_branch": "main", "star_count": 4, "created_at": "2020-05-01T10:00:00Z"})
    answer(page("projects/g%2Fp/issues?state=opened"), [
        {"iid": 2, "title": "Crash on start", "state": "opened", "labels": ["bug"]},
        {"iid": 1, "title": "Typo", "state": "opened"},
    ])
    answer("projects/g%2Fp/pipelines/9001", {"id": 9001, "status": "failed"})
    answer(page("projects/g%2Fp/pipelines/9001/jobs"), [
        {"name": "build", "status": "success"}, {"name": "test", "status": "failed"}])
    answer(page("projects/g%2Fp/repository/tree"), [{"name": "README.md", "path": "README.md", "type": "blob"}])
    answer("projects/g%2Fp/repository/files/README.md?ref=main",
           {"content": base64.encodebytes("# Hello\nworld\n".encode()).decode()})
    d = nilvo.open("gitlab:g/p")
    assert d.format == "gitlab"
    assert calls() == ["projects/g%2Fp"]
    assert d.nodes("/p/*") == ["/g/p/files", "/g/p/issues", "/g/p/mrs", "/g/p/releases", "/g/p/pipelines"]
    assert d.values("/p/issues/*::title") == ["Crash on start", "Typo"]
    assert d.values("/p/pipelines/9001/*::status") == ["success", "failed"]
    assert d.nodes("/p/pipelines/9001/*") == ["/g/p/pipelines/9001/build", "/g/p/pipelines/9001/test"]
    assert d.values("/p/files/README.md::") == ["# Hello\nworld\n"]
    assert d.values("/p::stars") == [4]
    asked = len(calls())
    assert d.values("/p/files/README.md::") == ["# Hello\nworld\n"]
    assert len(calls()) == asked


def test_refusals_name_the_target_and_the_client(lab, tmp_path, monkeypatch):
    with pytest.raises(ValueError, match="^connecting to GitLab: glab: no such project, group, or user: nobody$"):
        nilvo.open("gitlab:nobody")
    assert lab[1]() == ["groups/nobody", "users?username=nobody"]
    monkeypatch.setenv("NILVO_GLAB", str(tmp_path / "missing"))
    with pytest.raises(ValueError) as raised:
        nilvo.open("gitlab:")
    assert str(raised.value) == (f"connecting to GitLab: glab: running {tmp_path / 'missing'}: "
                                 "No such file or directory (is `glab auth login` done?)")
