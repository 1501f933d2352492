"""A loopback stand-in for the Firebase Realtime Database REST interface, on
127.0.0.1 only: GET /{path}.json?shallow=true[&…] answers the node at that
path of a fixture JSON tree shallowly, as the service's shallow reads do:
an object with `true` for every member that is an object or an array and the
scalars as themselves, a scalar as itself, an array as an object of its
indexes, `null` for a location that holds nothing.

Standard input takes one command per line, each answered on one line: a JSON
scenario (replacing the last, answered "ready"), or "log" (the requests since
the last "log", one JSON list of "PATH?QUERY" as received, undecoded).

Scenario members, all optional:
  "tree": the JSON tree served (default: the fixture below)
  "denied": [PATH, …] locations answered 401 (their members stay readable)
  "status": {PATH: N} locations answered with that status
  "raw": {PATH: TEXT} locations answered 200 with that body
  "query": the query text every request must carry after "shallow=true&"
      (else 403); PATHs are decoded, without ".json" or a leading "/"
  "bottomless": true: every location answers {"a": true}, a tree without end
  "generate": {"records": N, "members": M} puts N records r0… of M members
      m0… (integers) under "shop/gen"

Run as a program it prints its port on the first line.
"""

from __future__ import annotations

import json
import pathlib
import sys
import threading
from urllib.parse import unquote, urlsplit

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
import fake_service  # noqa: E402
from loopback_server import QuietHandler  # noqa: E402


FIXTURE = {
    "shop": {
        "users": {
            "alice": {"age": 31, "name": "Alice", "motto": "h\u00e9llo"},
            "bob": {"age": 40, "name": "Bob"},
        },
        "people": {"alice": {"age": 99}},
        "posts": {
            "p1": {"author": "alice", "tags": {"b": "red", "a": "blue", "c": "green"}, "title": "first"},
            "p2": {"author": "carol", "score": 7, "flag": True},
        },
        "tags": {"red": {"hex": "f00"}, "blue": {"hex": "00f"}},
        "numbers": {"7": "seven", "true": "yes"},
        "order": {"10": 1, "9": 1, "b": 1, "a": 1, "-1": 1},
        "same": {"7": 1, "07": 2, "+7": 3},
        "odd": {"": 1, "-": 1, "1.5": 1, "1e3": 1, " 1": 1, "9223372036854775808": 1, "2": 1},
        "list": ["x", "y", "z"],
        "values": {"big": 18446744073709551615, "neg": -5, "half": 2.5, "text": "t", "none": None},
        "keys": {"a b?c#": "spaced", "x/../../y": "slashed"},
        "vault": {"inside": {"secret": 1}, "plain": 2},
    }
}


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.set({})

    def set(self, scenario):
        self.scenario = scenario
        tree = json.loads(json.dumps(scenario.get("tree", FIXTURE)))
        generated = scenario.get("generate")
        if generated:
            tree.setdefault("shop", {})["gen"] = {
                f"r{r}": {f"m{m}": r * generated["members"] + m for m in range(generated["members"])}
                for r in range(generated["records"])}
        self.tree = tree


STATE = State()
LOG = fake_service.Log()


def node_at(tree, parts):
    at = tree
    for part in parts:
        if isinstance(at, dict) and part in at:
            at = at[part]
        elif isinstance(at, list) and part.isdigit() and int(part) < len(at):
            at = at[int(part)]
        else:
            return None
    return at


def shallow(value):
    if isinstance(value, list):
        value = {str(i): v for i, v in enumerate(value)}
    if isinstance(value, dict):
        return {k: (True if isinstance(v, (dict, list)) else v) for k, v in value.items()}
    return value


class Handler(QuietHandler):
    def do_GET(self):
        split = urlsplit(self.path)
        with STATE.lock:
            LOG.add(split.path + "?" + split.query)
            scenario = STATE.scenario
            tree = STATE.tree
        if not split.path.endswith(".json") or not split.query.startswith("shallow=true"):
            self.send(400, '{"error": "bad request"}')
            return
        wanted = scenario.get("query")
        if wanted is not None and split.query != "shallow=true&" + wanted:
            self.send(403, '{"error": "Permission denied"}')
            return
        raw = split.path[1:-len(".json")]
        parts = [unquote(p) for p in raw.split("/")] if raw else []
        path = "/".join(parts)
        if path in scenario.get("denied", []):
            self.send(401, '{"error": "Permission denied"}')
            return
        if path in scenario.get("status", {}):
            self.send(scenario["status"][path], '{"error": "refused"}')
            return
        if path in scenario.get("raw", {}):
            self.send(200, scenario["raw"][path])
            return
        if scenario.get("bottomless"):
            self.send(200, '{"a": true}')
            return
        self.send(200, json.dumps(shallow(node_at(tree, parts))))


if __name__ == "__main__":
    def set_scenario(scenario):
        with STATE.lock:
            STATE.set(scenario)

    fake_service.serve(Handler, LOG, set_scenario)
