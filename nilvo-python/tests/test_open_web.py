"""Saved web sites mounted with web:: a directory of pages written by pandoc,
and the same pages in a zip archive."""

import subprocess
import zipfile

import pytest

import nilvo
from needs import need_tool

MAIN = """---
title: Main
keywords: [Start]
---

The [first page](A) and a [page elsewhere](https://elsewhere.example/x).
"""

A_PAGE = """---
title: A
---

A plain page.
"""


@pytest.fixture
def site(tmp_path, monkeypatch):
    need_tool("pandoc", "pandoc")
    monkeypatch.chdir(tmp_path)
    wiki = tmp_path / "site" / "wiki"
    wiki.mkdir(parents=True)
    (tmp_path / "canonical.html").write_text('<link rel="canonical" href="https://w.example/wiki/Main_Page">\n')
    for name, text, extra in (("Main_Page", MAIN, ["-H", "canonical.html"]), ("A", A_PAGE, [])):
        (tmp_path / f"{name}.md").write_text(text)
        subprocess.run(["pandoc", "-s", "-f", "markdown", "-t", "html5", f"{name}.md", "-o", str(wiki / f"{name}.html")]
                       + extra, check=True)
    with zipfile.ZipFile(tmp_path / "site.zip", "w") as archive:
        for page in ("Main_Page", "A"):
            archive.write(wiki / f"{page}.html", f"wiki/{page}.html")
    return tmp_path


@pytest.mark.parametrize("target", ["web:site", "web:site.zip"])
def test_a_saved_site_mounts_as_its_tree(site, target):
    d = nilvo.open(target)
    assert d.format == "web"
    assert d.nodes("/sites/*") == ["/sites/w.example"]
    assert d.nodes("/sites/*/pages/wiki/*") == [
        "/sites/w.example/pages/wiki/A.html",
        "/sites/w.example/pages/wiki/Main_Page.html",
    ]
    # A name step finds the page without its ".html".
    assert d.nodes("/sites/*/pages/wiki/A") == ["/sites/w.example/pages/wiki/A.html"]
    assert d.nodes("/sites/*//page") == [
        "/sites/w.example/pages/wiki/A.html",
        "/sites/w.example/pages/wiki/Main_Page.html",
    ]
    assert d.nodes("/sites/*/tags/*") == ["/sites/w.example/tags/Start"]


def test_base_names_the_site(site):
    d = nilvo.open("web:site?base=https://x.example/")
    assert d.nodes("/sites/*") == ["/sites/x.example"]


def test_a_page_that_does_not_decode_fails_the_open(site):
    (site / "site" / "wiki" / "Latin.html").write_bytes(b"<html><head><title>caf\xe9</title></head></html>")
    with pytest.raises(ValueError) as refused:
        nilvo.open("web:site")
    assert str(refused.value).startswith("reading site as a site: site/wiki/Latin.html: not valid UTF-8")
    assert nilvo.open("web:site?encoding=windows-1252").nodes("/sites/*/pages/wiki/Latin") == [
        "/sites/w.example/pages/wiki/Latin.html"
    ]


def test_page_values_attributes_and_links(site):
    d = nilvo.open("web:site")
    assert d.values("/sites/*/pages/wiki/Main_Page::title") == ["Main"]
    assert d.values("/sites/*::::n-pages") == [2]
    assert d.values("/sites/*/pages/wiki/A::in-degree") == [1]
    assert d.values("/sites/*/pages/wiki/Main_Page::tags") == [["Start"]]
    # A page's links, categories and tags, and its referrers.
    assert d.nodes("/sites/*/pages/wiki/Main_Page->*") == [
        "/sites/w.example/pages/wiki/A.html",
        "/sites/w.example/tags/Start",
    ]
    assert d.nodes("/sites/*/pages/wiki/A<-*") == ["/sites/w.example/pages/wiki/Main_Page.html"]
    assert d.nodes("/sites/*/tags/Start<-page") == ["/sites/w.example/pages/wiki/Main_Page.html"]
    assert d.records("/sites/*/pages/wiki/* | %(::title; ::in-degree)") == [
        {"title": "A", "in-degree": 1},
        {"title": "Main", "in-degree": 0},
    ]
    # The link inside the page's text to a saved page is followed into the site;
    # the one to another host stays an external reference.
    assert d.nodes("/sites/*/pages/wiki/Main_Page//*-->") == ["/sites/w.example/pages/wiki/A.html"]
    assert [t for t in d.values("/sites/*/pages/wiki/Main_Page//*::target") if t] == ["A", "https://elsewhere.example/x"]
