"""open over git repositories the tests make with the real git: the groups,
refs, commits reached by name, and the trees under them."""

import os
import subprocess

import pytest

import nilvo
from needs import need_tool

FIXED = {"GIT_AUTHOR_NAME": "Ann", "GIT_AUTHOR_EMAIL": "ann@example.org", "GIT_COMMITTER_NAME": "Ann",
         "GIT_COMMITTER_EMAIL": "ann@example.org", "GIT_AUTHOR_DATE": "2024-01-02T00:00:00+0000",
         "GIT_COMMITTER_DATE": "2024-01-02T00:00:00+0000", "GIT_CONFIG_NOSYSTEM": "1"}


@pytest.fixture
def repo(tmp_path):
    need_tool("git", "git")
    env = dict(os.environ, HOME=str(tmp_path), **FIXED)

    def git(*args):
        subprocess.run(["git", "-C", str(tmp_path / "repo"), *args], check=True, env=env, capture_output=True)

    (tmp_path / "repo" / "src").mkdir(parents=True)
    git("init", "-q", "-b", "main")
    (tmp_path / "repo" / "src" / "lib.rs").write_text("fn main() {}\n")
    git("add", ".")
    git("commit", "-q", "-m", "first")
    git("tag", "-a", "v1.0", "-m", "release")
    (tmp_path / "repo" / "README").write_text("read me\n")
    git("add", ".")
    git("commit", "-q", "-m", "second")
    git("branch", "feature/x", "HEAD~1")
    return tmp_path / "repo"


def test_a_repository_mounts_its_refs_commits_and_trees(repo):
    d = nilvo.open("git:" + str(repo))
    assert d.format == "git"
    assert d.nodes("/*") == ["/branches", "/tags", "/commits", "/HEAD"]
    assert d.nodes("/branches/*") == ["/branches/feature/x", "/branches/main"]
    assert d.nodes("/tags/*") == ["/tags/v1.0"]
    assert d.nodes("/HEAD/src/*") == ["/HEAD/src/lib.rs"]
    assert d.nodes("/tags/v1.0/*") == ["/tags/v1.0/src"]
    commits = d.nodes("/commits/*")
    assert len(commits) == 2 and all(len(path) == len("/commits/") + 7 for path in commits)
    # Any revision git knows names the same commit node.
    assert d.nodes("/commits/'HEAD~1'") == d.nodes("/commits/v1.0") == d.nodes("/commits/'feature/x'")
    assert d.nodes("/commits/'HEAD~1'")[0] in commits
    assert d.nodes("/commits/nosuch") == []
    assert d.nodes("/commits/'--all'") == []
    assert d.values("/commits/'HEAD~1'::") == [None]  # no text yet


def test_what_is_no_repository(tmp_path):
    need_tool("git", "git")
    (tmp_path / "plain").mkdir()
    with pytest.raises(ValueError) as failure:
        nilvo.open("git:" + str(tmp_path / "plain"))
    assert str(failure.value) == (
        "opening git repository: git: fatal: not a git repository (or any of the parent directories): .git")
