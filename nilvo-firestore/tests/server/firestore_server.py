"""A loopback stand-in for Firestore's REST interface v1, on 127.0.0.1 only.

Serves the four requests the source sends, over one fixture database:
  POST /v1/projects/P/databases/D/documents:listCollectionIds      (top level)
  POST /v1/projects/P/databases/D/documents/DOC:listCollectionIds  (under DOC)
  GET  /v1/projects/P/databases/D/documents/COLLECTION?pageSize=N[&pageToken=T]
  GET  /v1/projects/P/databases/D/documents/DOC
Every request must carry "Authorization: Bearer {token}" and
"x-goog-request-params: project_id=P&database_id=D" (P and D as they stand in
the path), else 401 or 400. Listings answer `page_size` documents or ids per
page (tokens "t1", "t2", …); collection ids page by the body's "pageToken".

Standard input takes one command per line, each answered on one line: a JSON
scenario (replacing the last, answered "ready"), or "log" (the requests since
the last "log", as one JSON list of {method, path, query, body,
authorization, params, port}; paths and queries raw, as received).

Scenario members, all optional:
  "token": the bearer token (default "tok")
  "page_size": documents per listing page (default: what the query asks)
  "ids_page_size": collection ids per page (default: all)
  "documents": {PATH: FIELDS} replacing the fixture below
  "hidden": [PATH, …] documents readable by path but in no listing
  "generate": {"collections": N, "documents": M} N collections c0… of M
      documents d0… each, with fields n (integer) and s (string)
  "rules": [{"path": RAW PATH, "page": K, "status": N | "raw": TEXT |
      "repeat": true | "alternate": true | "empties": N}] for the K-th page (from 1) of that
      request (any page when "page" is absent): an error status, a body as
      written, a page whose next token is the one just received, or an empty
      page whose next token takes turns between "ta" and "tb", or one compact
      page of N empty ids ("") or documents ({}).

Run as a program it prints its port on the first line.
"""

from __future__ import annotations

import json
import pathlib
import sys
import threading
from urllib.parse import parse_qsl, unquote, urlsplit

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
import fake_service  # noqa: E402
from loopback_server import QuietHandler  # noqa: E402


def ref(path):
    return {"referenceValue": f"projects/p/databases/d/documents/{path}"}



FIXTURE = {
    "users/alice": {
        "name": {"stringValue": "Alice"},
        "age": {"integerValue": "31"},
        "address": {"mapValue": {"fields": {"city": {"stringValue": "Paris"}, "zip": {"integerValue": "75001"}}}},
        "tags": {"arrayValue": {"values": [{"stringValue": "a"}, {"booleanValue": True}, {"doubleValue": 2.5}]}},
        "manager": ref("users/bob"),
        "friend": ref("users/zed"),
        "empty": {"mapValue": {}},
        "nothing": {"nullValue": None},
        "seen": {"timestampValue": "2024-05-01T12:00:00.123456Z"},
        "where": {"geoPointValue": {"latitude": 1, "longitude": 2}},
    },
    "users/alice/orders/o1": {"total": {"integerValue": "42"}, "buyer": ref("users/alice")},
    "users/alice/orders/o2": {"total": {"integerValue": "7"}},
    "users/carol": {},
    "users/we?ird# id": {"odd": {"booleanValue": True}},
    "users/bob": {"name": {"stringValue": "Bob"}},
    "posts/p1": {"author": ref("users/alice"), "score": {"doubleValue": 3}},
}
HIDDEN = ["users/bob"]


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.set({})

    def set(self, scenario):
        self.scenario = scenario
        documents = dict(scenario.get("documents", FIXTURE))
        hidden = set(scenario.get("hidden", HIDDEN if "documents" not in scenario else []))
        generated = scenario.get("generate")
        if generated:
            for c in range(generated["collections"]):
                for d in range(generated["documents"]):
                    documents[f"c{c}/d{d}"] = {"n": {"integerValue": str(d)}, "s": {"stringValue": f"v{c}.{d}"}}
        self.documents = documents
        self.hidden = hidden
        # Each collection's listed documents in order, and each parent's
        # collection ids (the top level under "").
        self.listing = {}
        self.collections = {}
        for path in documents:
            parts = path.split("/")
            for i in range(1, len(parts), 2):
                parent = "/".join(parts[: i - 1])
                ids = self.collections.setdefault(parent, [])
                if parts[i - 1] not in ids:
                    ids.append(parts[i - 1])
            if path not in hidden:
                self.listing.setdefault("/".join(parts[:-1]), []).append(path)
        self.pages = {}


STATE = State()
LOG = fake_service.Log()


def page_of(token):
    if token is None:
        return 1
    return int(token[1:]) + 1 if token.startswith("t") and token[1:].isdigit() else 0


class Handler(QuietHandler):
    def refuse(self, status):
        self.send(status, {"error": {"code": status, "message": "refused", "status": "PERMISSION_DENIED"}})

    def do_GET(self):
        self.serve("GET", b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.serve("POST", self.rfile.read(length))

    def serve(self, method, raw_body):
        split = urlsplit(self.path)
        body_text = raw_body.decode("utf-8", "replace")
        with STATE.lock:
            LOG.add({"method": method, "path": split.path, "query": split.query, "body": body_text,
                              "authorization": self.headers.get("Authorization"),
                              "params": self.headers.get("x-goog-request-params"),
                              "port": self.client_address[1]})
            scenario = STATE.scenario
        parts = split.path.split("/")
        # ["", "v1", "projects", P, "databases", D…, "documents"…]; a database may hold "/".
        at = next((i for i in range(6, len(parts)) if parts[i] == "documents" or parts[i].startswith("documents:")),
                  None)
        if at is None or parts[1:3] != ["v1", "projects"] or parts[4] != "databases":
            self.send(404, {"error": {"code": 404}})
            return
        project, database = parts[3], "/".join(parts[5:at])
        if self.headers.get("Authorization") != "Bearer " + scenario.get("token", "tok"):
            self.refuse(401)
            return
        if self.headers.get("x-goog-request-params") != f"project_id={project}&database_id={database}":
            self.refuse(400)
            return
        rest = "/".join(parts[at:])
        query = dict(parse_qsl(split.query, keep_blank_values=True))
        token = None
        if method == "POST":
            try:
                token = json.loads(body_text or "{}").get("pageToken")
            except ValueError:
                self.refuse(400)
                return
        else:
            token = query.get("pageToken")
        rule = self.rule_for(scenario, split.path, page_of(token))
        if rule is not None and "status" in rule:
            self.refuse(rule["status"])
            return
        if rule is not None and "raw" in rule:
            self.send(200, rule["raw"])
            return
        if rule is not None and "empties" in rule:
            member = "collectionIds" if method == "POST" else "documents"
            item = b'""' if method == "POST" else b"{}"
            self.send(200, b'{"' + member.encode() + b'":[' + b",".join([item] * rule["empties"]) + b"]}")
            return
        if rule is not None and rule.get("alternate"):
            self.send(200, {"nextPageToken": "tb" if token == "ta" else "ta"})
            return
        repeat = rule is not None and rule.get("repeat")
        if method == "POST" and rest.endswith(":listCollectionIds"):
            target = rest[: -len(":listCollectionIds")]
            parent = unquote(target[len("documents/"):]) if target.startswith("documents/") else ""
            with STATE.lock:
                ids = STATE.collections.get(parent, [])
            size = scenario.get("ids_page_size") or max(len(ids), 1)
            self.send(200, self.paged("collectionIds", ids, token, size, repeat))
            return
        if method != "GET" or not rest.startswith("documents/"):
            self.send(400, {"error": {"code": 400}})
            return
        path = unquote(rest[len("documents/"):])
        if path.count("/") % 2 == 0:
            size = scenario.get("page_size") or int(query.get("pageSize", "20"))
            with STATE.lock:
                listed = STATE.listing.get(path, [])
                documents = STATE.documents
            page = self.paged("documents", listed, token, size, repeat)
            page["documents"] = [self.document(project, database, p, documents[p]) for p in page["documents"]]
            if not page["documents"]:
                del page["documents"]
            self.send(200, page)
            return
        with STATE.lock:
            fields = STATE.documents.get(path)
        if fields is None:
            self.send(404, {"error": {"code": 404, "message": "not found", "status": "NOT_FOUND"}})
            return
        self.send(200, self.document(project, database, path, fields))

    @staticmethod
    def rule_for(scenario, path, page):
        for rule in scenario.get("rules", []):
            if rule.get("path") == path and rule.get("page", page) == page:
                return rule
        return None

    @staticmethod
    def paged(member, items, token, size, repeat):
        start = 0 if token is None else (page_of(token) - 1) * size
        chunk = items[start:start + size]
        answer = {member: chunk}
        if repeat and token is not None:
            answer["nextPageToken"] = token
        elif start + size < len(items):
            answer["nextPageToken"] = f"t{page_of(token)}"
        return answer

    @staticmethod
    def document(project, database, path, fields):
        made = {"name": f"projects/{project}/databases/{database}/documents/{path}",
                "createTime": "2024-01-01T00:00:00Z"}
        if fields:
            made["fields"] = fields
        return made


def main(initial=None):
    def set_scenario(scenario):
        with STATE.lock:
            STATE.set(scenario)

    fake_service.serve(Handler, LOG, set_scenario, initial)


if __name__ == "__main__":
    main()
