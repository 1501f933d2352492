"""Saved web sites mounted with web:: a directory of pages written by pandoc,
and the same pages in a zip archive."""

import os
import pathlib
import shutil
import sqlite3
import subprocess
import sys
import zipfile

import pytest

import nilvo
from loopback import running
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


def test_links_stay_in_the_folder_and_pages_are_regular_files(site, tmp_path):
    # A link to a directory inside lists beside it; links out of the folder
    # (a page, "/", a device) are not followed.
    outside = tmp_path / "outside"
    outside.mkdir()
    (outside / "Far.html").write_text("<html><title>far</title></html>")
    (site / "site" / "Link").symlink_to(site / "site" / "wiki")
    (site / "site" / "far.html").symlink_to(outside / "Far.html")
    (site / "site" / "root").symlink_to("/")
    (site / "site" / "zero.html").symlink_to("/dev/zero")
    d = nilvo.open("web:site")
    assert d.nodes("/sites/*/pages/*") == ["/sites/w.example/pages/Link", "/sites/w.example/pages/wiki"]
    assert d.nodes("/sites/*/pages/*/*") == [
        "/sites/w.example/pages/Link/A.html",
        "/sites/w.example/pages/Link/Main_Page.html",
        "/sites/w.example/pages/wiki/A.html",
        "/sites/w.example/pages/wiki/Main_Page.html",
    ]
    os.mkfifo(site / "site" / "wiki" / "pipe.html")
    with pytest.raises(ValueError) as refused:
        nilvo.open("web:site")
    assert str(refused.value) == "reading site as a site: site/wiki/pipe.html: not a regular file"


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


# Site databases: the file written by make_site_db.py, and the same rows in a
# Postgres server on loopback, in the column types the Postgres store reads.
TOP = pathlib.Path(__file__).resolve().parents[2]

PG_SCHEMA = (
    "CREATE TABLE sites (id int4, host text, base_url text, snapshot text, hierarchy text, lowering text,"
    " page_count int8, link_count int8);"
    " CREATE TABLE pages (id int8, site_id int8, container text, parent_id int8, kind text, name text, path text,"
    " title text, url text, depth int8, tree_rank int8, category text, categories text, tags text, description text,"
    " modified_secs int8, modified_off int8, published_secs int8, published_off int8, redirect_to int8,"
    " in_degree int8, out_degree int8, mutual_degree int8, pagerank float8, redlinks int8);"
    " CREATE TABLE page_html (page_id int8, html text);"
    " CREATE TABLE links (from_id int8, to_id int8, pos int4);"
    " CREATE TABLE page_terms (page_id int8, term_id int8, pos int4);"
)


@pytest.fixture(scope="module")
def site_db(tmp_path_factory):
    out = tmp_path_factory.mktemp("db") / "site.db"
    subprocess.run([sys.executable, str(TOP / "nilvo-web/tests/data/make_site_db.py"), str(out)], check=True)
    return out


def sql_literal(value):
    if value is None:
        return "NULL"
    if isinstance(value, str):
        return "'" + value.replace("'", "''") + "'"
    return repr(value)


def postgres_inserts(db_path):
    statements = []
    with sqlite3.connect(db_path) as db:
        for table in ("sites", "pages", "page_html", "links", "page_terms"):
            for row in db.execute(f"SELECT * FROM {table}"):
                statements.append(f"INSERT INTO {table} VALUES ({', '.join(sql_literal(v) for v in row)});")
    return " ".join(statements)


@pytest.fixture(scope="module")
def postgres_site(site_db):
    from test_open_postgres import Server
    with running(Server()) as server:
        server.command("createdb sites")
        server.command("sql sites " + PG_SCHEMA + " " + postgres_inserts(site_db))
        yield server


def check_site_database(d):
    assert d.format == "web"
    assert d.nodes("/sites/*") == ["/sites/w.example", "/sites/o.example"]
    assert d.values("/sites/w.example/pages/wiki/A::pagerank") == [0.35]
    assert d.values("/sites/w.example::::n-pages") == [4]
    assert d.nodes("/sites/w.example/pages/wiki/Main_Page->link") == ["/sites/w.example/pages/wiki/A.html"]
    assert d.values("/sites/w.example/pages/wiki/Main_Page//*::target") == [None, "A"]


def test_a_site_database_file(site_db):
    check_site_database(nilvo.open(f"web:{site_db}"))
    assert nilvo.open(f"web:{site_db}?encoding=utf-8").nodes("/sites/*")[0] == "/sites/w.example"
    with pytest.raises(ValueError) as refused:
        nilvo.open(f"web:{site_db}?x=1")
    assert str(refused.value) == 'unknown web option "x=1" \u2014 supported: base=, encoding='


def test_a_site_database_whose_pages_never_end(site_db, tmp_path):
    # Every statement on the file has a step budget: a view that never yields
    # a row fails the query instead of holding it.
    endless = tmp_path / "endless.db"
    shutil.copy(site_db, endless)
    with sqlite3.connect(endless) as db:
        db.executescript(
            "ALTER TABLE pages RENAME TO stored_pages;"
            " CREATE VIEW pages AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n)"
            " SELECT stored_pages.* FROM stored_pages, n WHERE n.x < 0;"
        )
    db.close()
    d = nilvo.open(f"web:{endless}")
    assert d.nodes("/sites/*") == ["/sites/w.example", "/sites/o.example"]
    with pytest.raises(ValueError) as refused:
        d.nodes("/sites/w.example/pages/*")
    assert str(refused.value) == "refused: sqlite: the statement took more than 268435456 steps"


def test_a_site_database_in_postgres(postgres_site):
    check_site_database(nilvo.open("web:" + postgres_site.uri("sites")))
    with pytest.raises(ValueError) as refused:
        nilvo.open("web:" + postgres_site.uri("sites", password="not-the-secret"))
    message = str(refused.value)
    assert message.startswith("opening the site store: connecting: ")
    assert "not-the-secret" not in message
