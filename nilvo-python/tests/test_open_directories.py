"""open and mount over directories: the file-system tree walked once at open,
its traits, attributes, texts and links, each tree written into tmp_path."""

import os
import subprocess

import pytest

import nilvo
from nilvo import Quantity


@pytest.fixture
def tree(tmp_path, monkeypatch):
    # The machine's own git excludes must not apply.
    monkeypatch.setenv("HOME", str(tmp_path / "home"))
    monkeypatch.setenv("XDG_CONFIG_HOME", str(tmp_path / "home" / "config"))
    d = tmp_path / "d"
    d.mkdir()
    for name in ["B", "_x", "a"]:
        (d / name).mkdir()
    (d / "a.txt").write_text("hello\n")
    os.chmod(d / "a.txt", 0o644)
    (d / "a" / "m.py").write_text("x = 1\n")
    (d / ".hidden").write_text("h")
    monkeypatch.chdir(tmp_path)
    return d


def test_directory_tree(tree):
    doc = nilvo.open(str(tree))
    assert doc.format == "fs"
    assert doc.nodes("/*") == ["/B", "/_x", "/a", "/a.txt"]
    assert doc.nodes("//*<file>") == ["/a/m.py", "/a.txt"]
    assert doc.nodes("//*<python>") == ["/a/m.py"]
    assert doc.values("/a.txt::") == ["hello\n"]
    assert doc.values("/a.txt::::size") == [Quantity(6, "B")]
    assert doc.values("/a.txt::::permissions") == ["644"]
    assert doc.values("/a.txt::::extension") == ["txt"]
    assert doc.values("/B::::is-dir") == [True]
    # A relative path and a path through "..": the same tree.
    assert nilvo.open("d").nodes("/*") == doc.nodes("/*")
    assert nilvo.open("d/a/..").nodes("/*") == doc.nodes("/*")


def test_texts_that_are_not_read(tree):
    (tree / "empty").write_bytes(b"")
    (tree / "bin").write_bytes(b"a\xff")
    with open(tree / "big", "wb") as big:
        big.truncate(268435457)
    doc = nilvo.open(str(tree))
    assert doc.values("/empty::") == [""]
    assert doc.values("/bin::") == [None]
    assert doc.values("/bin::::size") == [Quantity(2, "B")]
    assert doc.values("/big::") == [None]
    assert doc.values("/big::::size") == [Quantity(268435457, "B")]


def test_mount_and_prefixed_directory_names(tree):
    (tree.parent / "fleet.json").write_text('{"users": [1]}')
    doc = nilvo.mount([str(tree), "fleet.json"])
    assert doc.values("/d/a.txt::") == ["hello\n"]
    (tree.parent / "web:x").mkdir()
    (tree.parent / "web:x" / "f").write_text("")
    web = nilvo.open("web:x")
    assert web.format == "fs"
    assert web.nodes("/*") == ["/f"]


def test_graft_composes_the_tree_whatever_no_graft_says(tree):
    for options in [{"graft": True}, {"descend": True}, {"graft": True, "no_graft": True}]:
        doc = nilvo.open(str(tree), **options)
        assert doc.format == "fs"
        assert doc.values("/a.txt/paragraph::") == ["hello"], options
    assert nilvo.open(str(tree), no_graft=True).values("/a.txt/paragraph::") == []


def test_ignore_files_apply_outside_a_repository(tree):
    (tree / ".gitignore").write_text("*.txt\n")
    (tree / "a" / ".ignore").write_text("!*.py\nm.py\n")
    assert nilvo.open(str(tree)).nodes("//*") == ["/B", "/_x", "/a"]
    subprocess.run(["git", "init", "-q", str(tree)], check=True)
    (tree / ".git" / "info" / "exclude").write_text("B\n")
    assert nilvo.open(str(tree)).nodes("/*") == ["/_x", "/a"]


def test_missing_directory_like_path(tree):
    with pytest.raises(ValueError) as caught:
        nilvo.open(str(tree / "nope"))
    assert str(caught.value).startswith("reading ")


def test_links(tree):
    (tree / "a.py").write_text("y = 2\n")
    os.symlink("a.py", tree / "lib.py")
    os.symlink("lib.py", tree / "via.py")
    os.symlink("missing", tree / "dead.txt")
    doc = nilvo.open(str(tree))
    assert doc.nodes("/lib.py->*") == ["/a.py"]
    assert doc.nodes("/a.py<-*") == ["/lib.py", "/via.py"]
    assert doc.values("/lib.py::") == ["y = 2\n"]
    assert doc.nodes("/dead.txt<symlink>") == ["/dead.txt"]
    assert doc.values("/dead.txt::::size") == [None]
