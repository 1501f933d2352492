"""A loopback stand-in of an ArangoDB server for the tests of the ArangoDB
source: the subset of its HTTP API the source uses, over fixture data, since
no ArangoDB server can be run here. Run as a program: prints its port on the
first line and "ready" on the second, then answers each line of standard
input until it closes:

  log          one JSON line: the requests since the last "log" (method,
               path, the Authorization header or null, the body), then clears
  fail WORD N  the next N cursor POSTs binding WORD answer 500 with an HTML page

The API: GET /_db/{db}/_api/collection?excludeSystem=true; POST
/_db/{db}/_api/cursor with {"query", "bindVars", "batchSize"}, answering the
source's four AQL texts in pages of batchSize rows ("hasMore", "id"); PUT
/_db/{db}/_api/cursor/{id} (or a POST there) for the next page. Every request must carry Basic
credentials reader:pw, except in the database "public" (else 401).

Databases: "shop" and "public" (people, orders; edges in knows); "graph" (the
same with a second edge collection, broken, whose queries answer 500);
"odd" (a collection list of odd types and names b, B, a); "stale" (lists a
collection gone, whose queries answer 404 with an errorMessage); "n{N}" (one
collection, items, of N documents); "more" (items of 1500, its first page's
hasMore the text "true"); "badpage" (items of 2500, the second page a 500);
"weird" (every cursor POST a 500 whose body is not UTF-8); "empties" (every
cursor POST one compact last page of 1,000,000 empty rows).
"""

from __future__ import annotations

import base64
import json
import pathlib
import re
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
from loopback_server import FakeRecord, serve_fake  # noqa: E402

CREDENTIALS = "Basic " + base64.b64encode(b"reader:pw").decode("ascii")


def doc(collection: str, key: str, body: dict, rev: bool = True) -> dict:
    out = {"_key": key, "_id": f"{collection}/{key}"}
    if rev:
        out["_rev"] = f"_r{key}"
    out.update(body)
    return out


def edge(key: str, source: str, target: str, body: dict) -> dict:
    out = {"_key": key, "_id": f"knows/{key}", "_from": source, "_to": target, "_rev": f"_r{key}"}
    out.update(body)
    return out


DATA = {
    "people": [
        doc("people", "ann", {"name": "Ann", "address": {"city": "Oslo", "_zip": "0150"},
                              "tags": ["x", {"deep": 1}], "spouse": None, "age": 41}),
        doc("people", "bob", {"name": "Bob", "age": 38}),
        doc("people", "cat", {"name": "Cat"}, rev=False),
    ],
    "orders": [
        doc("orders", "o1", {"buyer": "ann", "total": 12.5, "note": "people/bob", "who": "nobody"}),
        doc("orders", "o2", {"buyer": "zed"}),
    ],
    "hidden": [doc("hidden", "h1", {"name": "Hidden"})],
    "knows": [
        edge("k1", "people/ann", "people/bob", {"since": 2001, "_private": 1, "how": None}),
        edge("k2", "people/ann", "people/bob", {"since": 2005}),
        edge("k3", "people/bob", "people/cat", {"since": 2010}),
        edge("k4", "people/ann", "people/ghost", {"since": 1999}),
        edge("k5", "people/ann", "hidden/h1", {}),
    ],
}

SHOP = [{"name": "people", "type": 2}, {"name": "orders", "type": 2}, {"name": "knows", "type": 3}]
LISTS = {
    "shop": SHOP,
    "public": SHOP,
    "graph": SHOP + [{"name": "broken", "type": 3}],
    "odd": [{"name": "b", "type": 2}, {"name": "B", "type": 2}, {"name": "a", "type": 2},
            {"name": "e", "type": 3}, {"name": "f", "type": 2.0}, {"name": "s", "type": "2"}, {"type": 2},
            {"name": "t"}],
    "stale": SHOP + [{"name": "gone", "type": 2}],
}

QUERIES = {
    "FOR d IN @@c SORT d._key RETURN d": "list",
    "RETURN LENGTH(@@c)": "count",
    "FOR e IN @@ec FILTER e._from == @id SORT e._key RETURN { e: e, t: DOCUMENT(e._to) }": "out",
    "FOR e IN @@ec FILTER e._to == @id SORT e._key RETURN { e: e, t: DOCUMENT(e._from) }": "in",
    "RETURN DOCUMENT(@id)": "document",
}

STATE = {"lock": threading.Lock(), "cursors": {}, "next": 0}
RECORD = FakeRecord()


def items(n: int) -> list:
    return [doc("items", f"k{i:07d}", {"n": i, "name": f"item {i}"}) for i in range(n)]


def collection_of(db: str, name: str) -> list | None:
    if db in ("shop", "public", "graph"):
        return DATA.get(name) if name != "broken" else None
    match = re.fullmatch(r"n(\d+)", db)
    if match and name == "items":
        return items(int(match.group(1)))
    if db == "more" and name == "items":
        return items(1500)
    if db == "badpage" and name == "items":
        return items(2500)
    return None


def document(handle: str) -> dict | None:
    collection, _, key = handle.partition("/")
    for each in DATA.get(collection, []):
        if each["_key"] == key:
            return each
    return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def answer(self, status: int, body: bytes, content_type: str = "application/json") -> None:
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def json(self, status: int, value) -> None:
        self.answer(status, json.dumps(value, separators=(",", ":")).encode("utf-8"))

    def error(self, status: int, message: str) -> None:
        self.json(status, {"error": True, "errorMessage": message, "code": status, "errorNum": 1203})

    def html(self) -> None:
        self.answer(500, b"<html><body>Internal failure</body></html>", "text/html")

    def begin(self) -> tuple[str, str, bytes] | None:
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        RECORD.add({"method": self.command, "path": self.path, "auth": self.headers.get("Authorization"),
                    "body": body.decode("latin-1")})
        match = re.fullmatch(r"/_db/([^/]+)(/_api/.*)", self.path)
        if not match:
            self.error(404, "unknown path")
            return None
        db, rest = match.group(1), match.group(2)
        if db != "public" and self.headers.get("Authorization") != CREDENTIALS:
            self.error(401, "not authorized to execute this request")
            return None
        return db, rest, body

    def do_GET(self):
        begun = self.begin()
        if begun is None:
            return
        db, rest, _ = begun
        if rest != "/_api/collection?excludeSystem=true":
            self.error(404, "unknown path")
        elif db in LISTS:
            self.json(200, {"error": False, "code": 200, "result": LISTS[db]})
        elif re.fullmatch(r"n\d+|more|badpage|weird", db):
            self.json(200, {"error": False, "code": 200, "result": [{"name": "items", "type": 2}]})
        else:
            self.error(404, "database not found")

    def do_POST(self):
        begun = self.begin()
        if begun is None:
            return
        db, rest, body = begun
        if re.fullmatch(r"/_api/cursor/[^/?]+", rest):
            return self.next_batch_of(db, rest)
        if rest != "/_api/cursor":
            self.error(404, "unknown path")
            return
        if db == "weird":
            self.answer(500, b"\xff\xfe broken", "text/plain")
            return
        if db == "empties":
            self.answer(201, b'{"result":[' + b",".join([b"{}"] * 1000000) + b'],"hasMore":false}')
            return
        request = json.loads(body)
        binds = request.get("bindVars", {})
        if RECORD.take_failure(json.dumps(list(binds.values()))):
            self.html()
            return
        shape = QUERIES.get(request.get("query"))
        if shape is None:
            self.error(400, "unknown query")
            return
        if shape == "document":
            self.page(db, [document(binds.get("id", ""))], request.get("batchSize", 1000))
            return
        name = binds.get("@c", binds.get("@ec"))
        rows = collection_of(db, name)
        if rows is None:
            if name == "broken":
                self.html()
            else:
                self.error(404, f"collection or view not found: {name}")
            return
        if shape == "list":
            result = sorted(rows, key=lambda d: d["_key"])
        elif shape == "count":
            result = [len(rows)]
        else:
            near, far = ("_from", "_to") if shape == "out" else ("_to", "_from")
            result = [{"e": e, "t": document(e[far])} for e in sorted(rows, key=lambda d: d["_key"])
                      if e.get(near) == binds.get("id")]
        self.page(db, result, request.get("batchSize", 1000))

    def page(self, db: str, rows: list, size: int, cursor: str | None = None) -> None:
        head, rest = rows[:size], rows[size:]
        out = {"result": head, "hasMore": bool(rest), "error": False, "code": 201}
        if rest:
            with STATE["lock"]:
                if cursor is None:
                    STATE["next"] += 1
                    cursor = str(STATE["next"])
                STATE["cursors"][cursor] = (rest, size)
            out["id"] = cursor
            if db == "more":
                out["hasMore"] = "true"
        elif cursor is not None:
            with STATE["lock"]:
                STATE["cursors"].pop(cursor, None)
        self.json(201 if cursor is None else 200, out)

    def do_PUT(self):
        begun = self.begin()
        if begun is not None:
            self.next_batch_of(begun[0], begun[1])

    # Newer clients ask for the next batch by POST to the cursor's path.
    def next_batch_of(self, db: str, rest: str) -> None:
        match = re.fullmatch(r"/_api/cursor/([^/?]+)", rest)
        with STATE["lock"]:
            held = STATE["cursors"].get(match.group(1)) if match else None
        if held is None:
            self.error(404, "cursor not found")
            return
        if db == "badpage":
            self.html()
            return
        rows, size = held
        self.page(db, rows, size, match.group(1))


class Server(ThreadingHTTPServer):
    daemon_threads = True


def main() -> int:
    return serve_fake(Server(("127.0.0.1", 0), Handler), RECORD)


if __name__ == "__main__":
    sys.exit(main())
