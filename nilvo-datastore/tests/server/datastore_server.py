"""A loopback stand-in for Cloud Datastore's REST interface v1, on 127.0.0.1
only: POST /v1/projects/{project}:runQuery over one fixture database.

Every request must carry "Authorization: Bearer {token}" and
"x-goog-request-params: project_id={project as in the path}&database_id={the
body's databaseId, else empty}", else 401 or 400. The kind query
("__kind__") answers the kinds in batches of `kind_batch`; any other kind its
entities in batches of `batch`, each batch with "moreResults"
("NOT_FINISHED" while more follow) and "endCursor" ("c1", "c2", …), the next
asked for by the query's "startCursor".

Standard input takes one command per line, each answered on one line: a JSON
scenario (replacing the last, answered "ready"), or "log" (the requests since
the last "log", one JSON list of {path, body, authorization, params, port}).

Scenario members, all optional:
  "token": the bearer token (default "tok")
  "batch", "kind_batch": results per batch (default 300)
  "entities": [{"key": [[KIND, "name" | "id", TEXT], …], "properties": {…}}]
      replacing the fixture below
  "generate": {"kind": K, "entities": N} N entities of kind K, ids 1…N, with
      properties n (integer) and s (string)
  "rules": [{"kind": K, "page": P, then "status": N | "raw": TEXT |
      "error": MESSAGE | "no_cursor": true | "repeat": true | "empties": N}] for the P-th
      batch (from 1; any batch without "page") of kind K: an error status,
      a body as written, an answer holding /error/message, a batch saying
      NOT_FINISHED without a cursor, one whose cursor is the one received, or
      one compact last batch of N empty results ({}).

Run as a program it prints its port on the first line.
"""

from __future__ import annotations

import json
import pathlib
import sys
import threading
from urllib.parse import urlsplit

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
import fake_service  # noqa: E402
from loopback_server import QuietHandler  # noqa: E402


def key(*elements):
    return [list(e) for e in elements]


def key_value(*elements):
    return {"keyValue": {"partitionId": {"projectId": "proj"}, "path": key_path(key(*elements))}}


def key_path(elements):
    return [{"kind": kind, form: text} for kind, form, text in elements]


FIXTURE = [
    {"key": key(("Task", "id", "5")), "properties": {
        "done": {"booleanValue": True},
        "title": {"stringValue": "write"},
        "owner": key_value(("Customer", "name", "ann")),
        "helper": key_value(("Customer", "name", "zed")),
        "child": key_value(("Parent", "id", "1"), ("Child", "name", "a")),
        "count": {"integerValue": "9223372036854775807"},
        "ratio": {"doubleValue": 1.5},
        "due": {"timestampValue": "2024-05-01T12:00:00Z"},
        "tags": {"arrayValue": {"values": [{"stringValue": "a"}, {"integerValue": "2"}, {"nullValue": None}]}},
        "none": {"arrayValue": {}},
        "meta": {"entityValue": {"properties": {"z": {"stringValue": "last"}, "a": {"booleanValue": False}}}},
        "nothing": {"nullValue": None},
    }},
    {"key": key(("Task", "name", "5")), "properties": {"done": {"booleanValue": False}}},
    {"key": key(("Task", "id", "6")), "properties": {"done": {"booleanValue": True},
                                                      "same": key_value(("Task", "id", "5"))}},
    {"key": key(("Customer", "name", "ann")), "properties": {"age": {"integerValue": "31"}}},
    {"key": key(("Parent", "id", "1"), ("Child", "name", "a")), "properties": {"n": {"integerValue": "1"}}},
    {"key": key(("_x", "id", "1")), "properties": {}},
    {"key": key(("y__", "id", "1")), "properties": {}},
    {"key": key(("__Stat_Total__", "id", "1")), "properties": {}},
    # Passed over: an element without name and id.
    {"key": [["Task", "none", ""]], "properties": {}},
]


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.set({})

    def set(self, scenario):
        self.scenario = scenario
        entities = list(scenario.get("entities", FIXTURE))
        generated = scenario.get("generate")
        if generated:
            entities += [{"key": [[generated["kind"], "id", str(i)]],
                          "properties": {"n": {"integerValue": str(i)}, "s": {"stringValue": f"v{i}"}}}
                         for i in range(1, generated["entities"] + 1)]
        self.kinds = []
        self.by_kind = {}
        for entity in entities:
            kind = entity["key"][-1][0]
            if kind not in self.by_kind:
                self.kinds.append(kind)
                self.by_kind[kind] = []
            self.by_kind[kind].append({"key": {"partitionId": {"projectId": "proj"}, "path": key_path(entity["key"])},
                                       "properties": entity["properties"]})


STATE = State()
LOG = fake_service.Log()


def page_of(cursor):
    if cursor is None:
        return 1
    return int(cursor[1:]) + 1 if cursor.startswith("c") and cursor[1:].isdigit() else 0


class Handler(QuietHandler):
    def refuse(self, status):
        self.send(status, {"error": {"code": status, "message": "refused", "status": "PERMISSION_DENIED"}})

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length).decode("utf-8", "replace")
        path = urlsplit(self.path).path
        with STATE.lock:
            LOG.add({"path": path, "body": raw, "authorization": self.headers.get("Authorization"),
                              "params": self.headers.get("x-goog-request-params"), "port": self.client_address[1]})
            scenario = STATE.scenario
        if not (path.startswith("/v1/projects/") and path.endswith(":runQuery")):
            self.send(404, {"error": {"code": 404}})
            return
        project = path[len("/v1/projects/"):-len(":runQuery")]
        try:
            body = json.loads(raw)
            kind = body["query"]["kind"][0]["name"]
        except (ValueError, KeyError, IndexError, TypeError):
            self.refuse(400)
            return
        if self.headers.get("Authorization") != "Bearer " + scenario.get("token", "tok"):
            self.refuse(401)
            return
        if self.headers.get("x-goog-request-params") != f"project_id={project}&database_id={body.get('databaseId', '')}":
            self.refuse(400)
            return
        cursor = body["query"].get("startCursor")
        page = page_of(cursor)
        rule = next((r for r in scenario.get("rules", []) if r.get("kind") == kind and r.get("page", page) == page),
                    {})
        if "status" in rule:
            self.refuse(rule["status"])
            return
        if "raw" in rule:
            self.send(200, rule["raw"])
            return
        if "empties" in rule:
            self.send(200, b'{"batch":{"entityResults":[' + b",".join([b"{}"] * rule["empties"]) + b"]}}")
            return
        if "error" in rule:
            self.send(200, {"error": {"code": 403, "message": rule["error"]}})
            return
        with STATE.lock:
            if kind == "__kind__":
                results = [{"entity": {"key": {"path": [{"kind": "__kind__", "name": k}]}}} for k in STATE.kinds]
                size = scenario.get("kind_batch", 300)
            else:
                results = [{"entity": e} for e in STATE.by_kind.get(kind, [])]
                size = scenario.get("batch", 300)
        start = (page - 1) * size
        batch = {"entityResultType": "FULL", "entityResults": results[start:start + size]}
        if start + size < len(results) or rule.get("no_cursor") or rule.get("repeat"):
            batch["moreResults"] = "NOT_FINISHED"
            if rule.get("repeat") and cursor is not None:
                batch["endCursor"] = cursor
            elif not rule.get("no_cursor"):
                batch["endCursor"] = f"c{page}"
        else:
            batch["moreResults"] = "NO_MORE_RESULTS"
            batch["endCursor"] = f"c{page}"
        self.send(200, {"batch": batch})


def main(initial=None):
    def set_scenario(scenario):
        with STATE.lock:
            STATE.set(scenario)

    fake_service.serve(Handler, LOG, set_scenario, initial)


if __name__ == "__main__":
    main()
