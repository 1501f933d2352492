"""Writes a site database with Python's sqlite3: two sites, the first with
wiki/Main_Page.html (links to A twice and to a missing page, category Topics,
tag Start), wiki/A.html, the directory wiki and its sub/index.html; the second
site's page is found only by its url.

    python3 make_site_db.py OUT.db
"""

import json
import sqlite3
import sys

SCHEMA = """
CREATE TABLE sites (id INTEGER, host TEXT, base_url TEXT, snapshot TEXT, hierarchy TEXT, lowering TEXT,
                    page_count INTEGER, link_count INTEGER);
CREATE TABLE pages (id INTEGER, site_id INTEGER, container TEXT, parent_id INTEGER, kind TEXT, name TEXT,
                    path TEXT, title TEXT, url TEXT, depth INTEGER, tree_rank INTEGER, category TEXT,
                    categories TEXT, tags TEXT, description TEXT, modified_secs INTEGER, modified_off INTEGER,
                    published_secs INTEGER, published_off INTEGER, redirect_to INTEGER, in_degree INTEGER,
                    out_degree INTEGER, mutual_degree INTEGER, pagerank REAL, redlinks INTEGER);
CREATE TABLE page_html (page_id INTEGER, html TEXT);
CREATE TABLE links (from_id INTEGER, to_id INTEGER, pos INTEGER);
CREATE TABLE page_terms (page_id INTEGER, term_id INTEGER, pos INTEGER);
"""

# id, site, container, parent, kind, name, path, title, url, depth, rank, category, categories, tags,
# in, out, mutual, pagerank, redlinks
PAGES = [
    (1, 1, "pages", None, "dir", "wiki", "wiki", None, None, 1, 1, None, [], [], 0, 0, 0, 0.0, 0),
    (2, 1, "pages", 1, "page", "A.html", "wiki/A.html", "A", "https://w.example/wiki/A", 2, 2, None, [], [],
     1, 0, 0, 0.35, 0),
    (3, 1, "pages", 1, "page", "Main_Page.html", "wiki/Main_Page.html", "Main", "https://w.example/wiki/Main_Page",
     2, 3, "Topics", ["Topics"], ["Start"], 0, 1, 0, 0.15, 1),
    (4, 1, "pages", 1, "dir", "sub", "wiki/sub", None, None, 2, 4, None, [], [], 0, 0, 0, 0.0, 0),
    (5, 1, "pages", 4, "page", "index.html", "wiki/sub/index.html", "Sub", None, 3, 5, None, [], [],
     0, 0, 0, 0.5, 0),
    (6, 1, "categories", None, "category", "Topics", "Topics", "Topics", None, 1, 1, None, [], [], 0, 0, 0, 0.0, 0),
    (7, 1, "tags", None, "tag", "Start", "Start", "Start", None, 1, 1, None, [], [], 0, 0, 0, 0.0, 0),
    (8, 2, "pages", None, "page", "Other.html", "Other.html", "Other", "https://o.example/Other", 1, 1, None, [], [],
     0, 0, 0, 1.0, 0),
]


def main(out):
    db = sqlite3.connect(out)
    db.executescript(SCHEMA)
    db.execute("INSERT INTO sites VALUES (1, 'w.example', 'https://w.example/', NULL, 'directories', "
               "'nilvo-text-html 0.38.1', 4, 1)")
    db.execute("INSERT INTO sites VALUES (2, 'o.example', 'https://o.example/', '2024-01-01', 'categories', "
               "'nilvo-text-html 0.38.1', 1, 0)")
    for (pid, site, container, parent, kind, name, path, title, url, depth, rank, category, categories, tags,
         in_degree, out_degree, mutual, pagerank, red) in PAGES:
        db.execute("INSERT INTO pages VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, NULL, NULL, NULL, "
                   "?, ?, ?, ?, ?)",
                   (pid, site, container, parent, kind, name, path, title, url, depth, rank, category,
                    json.dumps(categories), json.dumps(tags), 1700000000 if pid == 3 else None,
                    60 if pid == 3 else None, in_degree, out_degree, mutual, pagerank, red))
    db.execute("INSERT INTO page_html VALUES (3, '<html><body><p>See <a href=\"A\">A</a>.</p></body></html>')")
    db.execute("INSERT INTO page_html VALUES (2, '<html><body><p>A plain page.</p></body></html>')")
    db.executemany("INSERT INTO links VALUES (?, ?, ?)", [(3, 2, 1), (3, None, 2), (3, 2, 3)])
    db.executemany("INSERT INTO page_terms VALUES (?, ?, ?)", [(3, 7, 2), (3, 6, 1)])
    db.commit()
    db.close()


if __name__ == "__main__":
    main(sys.argv[1])
