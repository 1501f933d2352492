"""A loopback stand-in for Cosmos DB's SQL API in its REST form, on 127.0.0.1
only, over a fixture account:
  GET  /dbs/DB/colls                      the collections, paged
  GET  /dbs/DB/colls/COLL/docs            the documents, paged
  POST /dbs/DB/colls/COLL/docs            an id query ("x-ms-documentdb-isquery")
Every request's "authorization" is recomputed with hmac and base64 from the
fixture key and the request's "x-ms-date", verb, resource type and resource
link (the ids decoded from the path), and refused with 401 and
{"message": …} when it differs. Listings answer `page_size` items per page,
the next asked for by the "x-ms-continuation" this answers ("k1", "k2", …).

Standard input takes one command per line, each answered on one line: a JSON
scenario (replacing the last, answered "ready"), or "log" (the requests since
the last "log": {method, path, headers (in order), body}).

Scenario members, all optional:
  "page_size": items per page (default 1000)
  "databases": {DB: {COLL: [documents]}} replacing the fixture below
  "generate": {"collection": C, "documents": N} adds N documents to shop/C
  "rules": [{"path": RAW PATH, "page": P, then "status": N (with "message")
      | "raw": TEXT | "latin1": TEXT | "repeat": true | "empties": N}] for the
      P-th page (from 1; any page without "page") of that path; "empties" a
      compact last page of N empty collections or documents ({}).

Run as a program it prints its port on the first line.
"""

from __future__ import annotations

import base64
import hashlib
import hmac
import json
import pathlib
import sys
import threading
from urllib.parse import quote, unquote, urlsplit

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
import fake_service  # noqa: E402
from loopback_server import QuietHandler  # noqa: E402

KEY = b"fixture-key-of-the-account"
SYSTEM = {"_rid": "r1", "_etag": "\"e1\"", "_ts": 1700000000, "_self": "dbs/x"}

FIXTURE = {
    "shop": {
        "orders": [
            dict({"id": "o1", "total": 12.5, "customer_id": "c7", "address": {"city": "Oslo", "_x": 1},
                  "tags": ["a", "b"], "a/b": 3, "big": 18446744073709551616, "none": None, "_x": "hidden"}, **SYSTEM),
            {"id": "o2", "total": 3, "customer_id": "c9"},
        ],
        "customers": [{"id": "c7", "name": "Ann"}],
        "Archive": [],
    },
    "blog": {
        "authors": [{"id": "u1", "name": "Uma"}, {"id": "o\"\\x", "name": "Odd"}],
        "author": [{"id": "u2", "name": "Ugo"}],
        "posts": [{"id": "p1", "author_id": "u1", "meta": {"k": 1}}, {"id": "p2", "author_id": "u2"},
                  {"id": "p3", "author_id": "o\"\\x"}],
        "order": [{"id": "b"}, {"id": "a"}, {"id": "B"}, {"id": 7}, {"name": "none"}],
        "x/../y": [{"id": "d1"}],
    },
}


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.set({})

    def set(self, scenario):
        self.scenario = scenario
        self.databases = json.loads(json.dumps(scenario.get("databases", FIXTURE)))
        generated = scenario.get("generate")
        if generated:
            self.databases.setdefault("shop", {})[generated["collection"]] = [
                {"id": f"d{i:06d}", "n": i} for i in range(generated["documents"])]


STATE = State()
LOG = fake_service.Log()


def signature(verb, resource_type, link, date):
    to_sign = f"{verb.lower()}\n{resource_type}\n{link}\n{date.lower()}\n\n"
    mac = base64.b64encode(hmac.new(KEY, to_sign.encode("utf-8"), hashlib.sha256).digest()).decode("ascii")
    return quote("type=master&ver=1.0&sig=" + mac, safe="-._~")


def page_of(continuation):
    if continuation is None:
        return 1
    return int(continuation[1:]) + 1 if continuation.startswith("k") and continuation[1:].isdigit() else 0


class Handler(QuietHandler):
    def do_GET(self):
        self.serve("GET", b"")

    def do_POST(self):
        self.serve("POST", self.rfile.read(int(self.headers.get("Content-Length") or 0)))

    def serve(self, verb, raw):
        path = urlsplit(self.path).path
        LOG.add({"method": verb, "path": path, "headers": [[k.lower(), v] for k, v in self.headers.items()],
                 "body": raw.decode("utf-8", "replace")})
        with STATE.lock:
            scenario = STATE.scenario
            databases = STATE.databases
        parts = path.split("/")
        if len(parts) == 4 and parts[1] == "dbs" and parts[3] == "colls":
            resource_type, link, kind = "colls", f"dbs/{unquote(parts[2])}", "colls"
        elif len(parts) == 6 and parts[1] == "dbs" and parts[3] == "colls" and parts[5] == "docs":
            resource_type, link, kind = "docs", f"dbs/{unquote(parts[2])}/colls/{unquote(parts[4])}", "docs"
        else:
            self.send(404, {"code": "NotFound", "message": "no such resource"})
            return
        date = self.headers.get("x-ms-date", "")
        if self.headers.get("authorization") != signature(verb, resource_type, link, date) \
                or self.headers.get("x-ms-version") != "2018-12-31":
            self.send(401, {"code": "Unauthorized", "message": "The input authorization token can't serve the request"})
            return
        continuation = self.headers.get("x-ms-continuation")
        page = page_of(continuation)
        rule = next((r for r in scenario.get("rules", []) if r.get("path") == path and r.get("page", page) == page), {})
        if "status" in rule:
            self.send(rule["status"], rule.get("body", {"code": "Failed", "message": rule.get("message", "failed")}))
            return
        if "raw" in rule:
            self.send(200, rule["raw"])
            return
        if "empties" in rule:
            member = b"DocumentCollections" if kind == "colls" else b"Documents"
            self.send(200, b'{"' + member + b'":[' + b",".join([b"{}"] * rule["empties"]) + b"]}")
            return
        if "latin1" in rule:
            self.send(200, rule["latin1"].encode("latin-1"))
            return
        database = databases.get(unquote(parts[2]))
        if database is None:
            self.send(404, {"code": "NotFound", "message": "Resource Not Found"})
            return
        if kind == "colls":
            items = [{"id": name, "_rid": "c"} for name in database]
            member = "DocumentCollections"
        else:
            items = database.get(unquote(parts[4]))
            if items is None:
                self.send(404, {"code": "NotFound", "message": "Resource Not Found"})
                return
            member = "Documents"
        if verb == "POST":
            if self.headers.get("x-ms-documentdb-isquery") != "true":
                self.send(400, {"message": "not a query"})
                return
            query = json.loads(raw)
            wanted = query["parameters"][0]["value"]
            found = [d for d in items if d.get("id") == wanted]
            self.send(200, {"_rid": "q", "Documents": found[:1], "_count": len(found[:1])})
            return
        size = scenario.get("page_size", 1000)
        start = (page - 1) * size
        headers = []
        if rule.get("repeat") and continuation is not None:
            headers.append(("x-ms-continuation", continuation))
        elif start + size < len(items) or rule.get("repeat"):
            headers.append(("x-ms-continuation", f"k{page}"))
        self.send(200, {"_rid": "r", member: items[start:start + size], "_count": len(items[start:start + size])},
                  headers=headers)


if __name__ == "__main__":
    def set_scenario(scenario):
        with STATE.lock:
            STATE.set(scenario)

    fake_service.serve(Handler, LOG, set_scenario)
