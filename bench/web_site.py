"""Saved web sites: the in-memory build of generated pages, the queries over
the mounted site, and a site database read through the SQLite store.

Writes N generated pages (each with a title, a tag and 20 links to other
pages) into a directory, then for N = 1,000, 10,000 and 100,000 (or the
counts given) prints the median of three:
- the open of web:DIR (walk, decoding, parse, links, link analysis) beside
  python3-lxml parsing the same files with lxml.html.fromstring and listing
  every anchor's href, the peer's time for the parsing alone;
- `//page` and one `::title` per page over the mounted site, and `->` of
  every page twice (the second pass answered from the web source's lists);
- the same site written into a site database, the open of web:site.db and
  `//page::title`, beside Python's sqlite3 running the same SELECTs.
The time per page stays flat when the work is linear.

    python3 bench/web_site.py [count ...]

Runs the nilvo installed in the interpreter (the wheel); nothing here asserts
a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import json
import pathlib
import sqlite3
import statistics
import sys
import tempfile
import time

import nilvo


def median(run) -> float:
    times = []
    for _ in range(3):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def write_site(root: pathlib.Path, count: int) -> None:
    wiki = root / "wiki"
    wiki.mkdir(parents=True)
    for i in range(count):
        links = "".join(f'<li><a href="P{(i * 7 + k) % count}">page {k}</a></li>' for k in range(20))
        head = (f'<title>Page {i}</title><link rel="canonical" href="https://w.example/wiki/P{i}">'
                f'<meta name="keywords" content="t{i % 50}">')
        (wiki / f"P{i}.html").write_text(f"<!DOCTYPE html><html><head>{head}</head><body><h2>Part</h2>"
                                         f"<p>Text of page {i}.</p><ul>{links}</ul></body></html>")


def lxml_peer(root: pathlib.Path) -> None:
    import lxml.html
    for path in (root / "wiki").iterdir():
        tree = lxml.html.fromstring(path.read_bytes())
        [a.get("href") for a in tree.iter("a")]


def write_database(path: pathlib.Path, count: int) -> None:
    db = sqlite3.connect(path)
    db.executescript(
        "CREATE TABLE sites (id INTEGER, host TEXT, base_url TEXT, snapshot TEXT, hierarchy TEXT, lowering TEXT,"
        " page_count INTEGER, link_count INTEGER);"
        "CREATE TABLE pages (id INTEGER PRIMARY KEY, site_id INTEGER, container TEXT, parent_id INTEGER, kind TEXT,"
        " name TEXT, path TEXT, title TEXT, url TEXT, depth INTEGER, tree_rank INTEGER, category TEXT,"
        " categories TEXT, tags TEXT, description TEXT, modified_secs INTEGER, modified_off INTEGER,"
        " published_secs INTEGER, published_off INTEGER, redirect_to INTEGER, in_degree INTEGER,"
        " out_degree INTEGER, mutual_degree INTEGER, pagerank REAL, redlinks INTEGER);"
        "CREATE INDEX pages_tree ON pages (site_id, container, parent_id, tree_rank);"
        "CREATE TABLE page_html (page_id INTEGER PRIMARY KEY, html TEXT);"
        "CREATE TABLE links (from_id INTEGER, to_id INTEGER, pos INTEGER);"
        "CREATE TABLE page_terms (page_id INTEGER, term_id INTEGER, pos INTEGER);")
    db.execute("INSERT INTO sites VALUES (1, 'w.example', 'https://w.example/', NULL, 'directories', 'x', ?, 0)",
               (count,))
    db.executemany("INSERT INTO pages VALUES (?, 1, 'pages', NULL, 'page', ?, ?, ?, NULL, 1, ?, NULL, '[]', ?,"
                   " NULL, NULL, NULL, NULL, NULL, NULL, 0, 0, 0, 0.0, 0)",
                   [(i + 1, f"P{i}.html", f"P{i}.html", f"Page {i}", i + 1, json.dumps([f"t{i % 50}"]))
                    for i in range(count)])
    db.commit()
    db.close()


def sqlite_peer(path: pathlib.Path) -> None:
    db = sqlite3.connect(path)
    ids = [row[0] for row in db.execute("SELECT id FROM pages WHERE site_id = 1 AND container = 'pages' AND kind ="
                                        " 'page' AND tree_rank > 0 ORDER BY tree_rank")]
    for start in range(0, len(ids), 2000):
        chunk = ids[start:start + 2000]
        db.execute(f"SELECT * FROM pages WHERE id IN ({', '.join('?' * len(chunk))})", chunk).fetchall()
    db.close()


def main(counts: list[int]) -> None:
    for count in counts:
        with tempfile.TemporaryDirectory() as scratch:
            root = pathlib.Path(scratch) / "site"
            write_site(root, count)
            opened = median(lambda: nilvo.open(f"web:{root}"))
            peer = median(lambda: lxml_peer(root))
            site = nilvo.open(f"web:{root}")
            pages = median(lambda: site.values("/sites/*//page::title"))
            start = time.perf_counter()
            site.values("/sites/*//page->*")
            first = time.perf_counter() - start
            start = time.perf_counter()
            site.values("/sites/*//page->*")
            second = time.perf_counter() - start
            database = pathlib.Path(scratch) / "site.db"
            write_database(database, count)
            stored = median(lambda: nilvo.open(f"web:{database}").values("/sites/*//page::title"))
            stored_peer = median(lambda: sqlite_peer(database))
            per = 1e6 / count
            print(f"{count:>7} pages: open {opened:.2f}s ({opened * per:.0f} us/page), lxml {peer:.2f}s,"
                  f" ratio {opened / peer:.2f}; //page::title {pages:.2f}s; -> {first:.2f}s then {second:.2f}s;"
                  f" site.db //page::title {stored:.2f}s, sqlite3 {stored_peer:.2f}s")


if __name__ == "__main__":
    main([int(a) for a in sys.argv[1:]] or [1000, 10000, 100000])
