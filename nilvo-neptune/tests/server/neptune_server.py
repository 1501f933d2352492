"""A loopback stand-in of a Neptune openCypher endpoint for the tests of the
Neptune source, since no Neptune service can be run here. Run as a program:
prints its port on the first line and "ready" on the second, then answers
each line of standard input until it closes:

  log          one JSON line: the openCypher statements since the last "log"
  fail WORD N  the next N statements holding WORD answer 500 with a JSON
               detailedMessage "boom"

Every request's signature is recomputed with botocore's SigV4Auth for the
service "neptune-db", the credentials AKNEPTUNE / neptune-secret and the
region of its scope; a wrong one answers 403 {"detailedMessage": "signature
mismatch"}, and so does a POST whose content-type is not signed.

The first path segment of the endpoint names the graph:
  main     statistics labels [Person, 3, Movie, Person]; Ann and Bob (Person),
           Heat and a quoted title (Movie); DIRECTED and ACTED_IN relationships
  odd      statistics fail; the label statement gives a, A, B, b and Ti`ck;
           a node labelled [B, A], one with title 7, one without properties,
           one whose name is null
  empty    statistics give []; the label statement gives nothing
  nolabels statistics and the label statement both fail (500)
  n{N}     statistics label Item; N items, item i related to item i+1 (NEXT)
  errors   openCypher answers by the statement's text: "string" a 400 with a
           string detailedMessage and a message, "number" one whose
           detailedMessage is 5, "message" only a message, "notjson" a 200 that
           is no JSON, "noresults" a 200 of {}, anything else a 200 whose one
           row holds the form body and the request's headers
The openCypher statements understood are the source's: the label list, a
label's members ordered by coalesce of the key properties and id(m), the
count, the relationships of one node either way, and the lookup by key or id.
"""

from __future__ import annotations

import json
import pathlib
import re
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs


sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
from loopback_server import FakeRecord, serve_fake  # noqa: E402
from sigv4_check import sigv4_signed  # noqa: E402

RECORD = FakeRecord()


def node(nid: str, labels: list, props: dict) -> dict:
    return {"~id": nid, "~entityType": "node", "~labels": labels, "~properties": props}


GRAPHS = {
    "main": {
        "nodes": [
            node("p1", ["Person"], {"name": "Ann", "born": 1970}),
            node("p2", ["Person"], {"name": "Bob", "born": None}),
            node("m1", ["Movie"], {"title": "Heat", "name": "Heat", "director": "Ann", "year": 1995}),
            node("m2", ["Movie"], {"title": "It's \\ here", "name": "It's \\ here", "director": "Bob"}),
        ],
        "edges": [
            ("e1", "p1", "DIRECTED", "m1", {"role": "director"}),
            ("e2", "p1", "DIRECTED", "m1", {"role": "again"}),
            ("e3", "p2", "ACTED_IN", "m1", {}),
            ("e4", "p2", "DIRECTED", "m2", {"role": None}),
        ],
    },
    "odd": {
        "nodes": [
            node("o1", ["B", "A"], {"name": "X"}),
            node("o2", ["Ti`ck"], {"title": 7, "name": "Y"}),
            node("o3", ["a"], {}),
            node("o4", ["a"], {"name": None}),
            node("o5", ["b"], {"name": "Z"}),
        ],
        "edges": [],
    },
    "empty": {"nodes": [], "edges": []},
}


def generated(count: int) -> dict:
    nodes = [node(f"i{k}", ["Item"], {"name": f"item {k}", "k": k}) for k in range(count)]
    edges = [(f"e{k}", f"i{k}", "NEXT", f"i{k + 1}", {"k": k}) for k in range(count - 1)]
    return {"nodes": nodes, "edges": edges}


def graph_named(name: str) -> dict | None:
    match = re.fullmatch(r"n(\d+)", name)
    if match and name not in GRAPHS:
        GRAPHS[name] = generated(int(match.group(1)))
    return GRAPHS.get(name)


def identifier(text: str) -> str:
    return text.replace("``", "`")


def literal(text: str):
    if text.startswith("'") and text.endswith("'"):
        return re.sub(r"\\(.)", r"\1", text[1:-1])
    if text in ("true", "false"):
        return text == "true"
    if text in ("NaN", "inf", "-inf"):
        raise ValueError(text)
    return float(text) if "." in text else int(text)


def edge_rows(graph: dict, nid: str, outgoing: bool) -> list:
    if "by_node" not in graph:  # indexed once, so a walk over many nodes stays linear
        graph["ids"] = {n["~id"]: n for n in graph["nodes"]}
        graph["by_node"] = {}
        for edge in graph["edges"]:
            graph["by_node"].setdefault((edge[1], True), []).append(edge)
            graph["by_node"].setdefault((edge[3], False), []).append(edge)
    nodes = graph["ids"]
    rows = []
    for eid, start, kind, end, props in graph["by_node"].get((nid, outgoing), []):
        far = end if outgoing else start
        if far in nodes:
            rows.append({"r": {"~id": eid, "~entityType": "relationship", "~start": start, "~end": end,
                               "~type": kind, "~properties": props}, "m": nodes[far]})
    rows.sort(key=lambda row: (row["r"]["~type"], row["m"]["~id"]))
    return rows


LABEL = r"`((?:[^`]|``)*)`"


def answer_statement(graph: dict, query: str):
    """(status, body) for a statement over the graph."""
    if query == "MATCH (n) UNWIND labels(n) AS l RETURN DISTINCT l ORDER BY l":
        labels = sorted({label for n in graph["nodes"] for label in n["~labels"]})
        return 200, {"results": [{"l": label} for label in labels]}
    match = re.fullmatch(r"MATCH \(m:" + LABEL + r"\) RETURN m ORDER BY (.*)", query)
    if match:
        label, order = identifier(match.group(1)), match.group(2)
        keys = [identifier(k) for k in re.findall(r"m\." + LABEL, order)]
        members = [n for n in graph["nodes"] if label in n["~labels"]]

        def sort_key(n):
            for key in keys:
                value = n["~properties"].get(key)
                if value is not None:
                    return str(value)
            return n["~id"]
        return 200, {"results": [{"m": n} for n in sorted(members, key=sort_key)]}
    match = re.fullmatch(r"MATCH \(m:" + LABEL + r"\) RETURN count\(m\) AS c", query)
    if match:
        label = identifier(match.group(1))
        return 200, {"results": [{"c": sum(label in n["~labels"] for n in graph["nodes"])}]}
    match = re.fullmatch(r"MATCH \(n\)(-\[r\]->|<-\[r\]-)\(m\) WHERE id\(n\) = ('(?:[^'\\]|\\.)*') "
                         r"RETURN r, m ORDER BY type\(r\), id\(m\)", query)
    if match:
        return 200, {"results": edge_rows(graph, literal(match.group(2)), match.group(1) == "-[r]->")}
    match = re.fullmatch(r"MATCH \(m:" + LABEL + r"\) WHERE (?:m\." + LABEL + r"|(id\(m\))) = (.*) RETURN m LIMIT 1",
                         query)
    if match:
        label, key, by_id, text = identifier(match.group(1)), match.group(2), match.group(3), match.group(4)
        try:
            value = literal(text)
        except ValueError:
            return 400, {"code": "MalformedQueryException", "detailedMessage": f"Invalid literal {text}"}
        for n in graph["nodes"]:
            if label in n["~labels"]:
                held = n["~id"] if by_id else n["~properties"].get(identifier(key))
                if held == value:
                    return 200, {"results": [{"m": n}]}
        return 200, {"results": []}
    return 400, {"code": "MalformedQueryException", "detailedMessage": f"unknown statement: {query}"}


def signed(handler, data: bytes) -> bool:
    authorization = handler.headers.get("authorization", "")
    names = authorization.split("SignedHeaders=")[1].split(",")[0].split(";") if "SignedHeaders=" in authorization else []
    if handler.command == "POST" and "content-type" not in names:
        return False
    return sigv4_signed(handler, data, service="neptune-db", secret="neptune-secret", access="AKNEPTUNE")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def answer(self, status: int, body, raw: bool = False) -> None:
        data = body if raw else json.dumps(body).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def route(self, data: bytes):
        if not signed(self, data):
            return self.answer(403, {"code": "AccessDeniedException", "detailedMessage": "signature mismatch"})
        graph_name, _, rest = self.path.lstrip("/").partition("/")
        if self.command == "GET" and rest == "propertygraph/statistics/summary":
            if graph_name == "main":
                labels = ["Person", 3, "Movie", "Person"]
            elif re.fullmatch(r"n\d+", graph_name):
                labels = ["Item"]
            elif graph_name == "empty":
                labels = []
            else:
                return self.answer(500, {"detailedMessage": "no statistics"})
            return self.answer(200, {"status": "200 OK", "payload": {"version": "v1", "graphSummary":
                                                                     {"nodeLabels": labels}}})
        if self.command != "POST" or rest != "openCypher":
            return self.answer(404, {"detailedMessage": "unknown path"})
        form = data.decode("utf-8")
        query = parse_qs(form, keep_blank_values=True).get("query", [""])[0]
        RECORD.add(query)
        if RECORD.take_failure(query):
            return self.answer(500, {"code": "InternalFailureException", "detailedMessage": "boom"})
        if graph_name == "errors":
            if query == "string":
                return self.answer(400, {"detailedMessage": "bad statement", "message": "m"})
            if query == "number":
                return self.answer(400, {"detailedMessage": 5, "message": "m"})
            if query == "message":
                return self.answer(400, {"message": "only a message"})
            if query == "notjson":
                return self.answer(200, b"<html>no</html>", raw=True)
            if query == "noresults":
                return self.answer(200, {})
            return self.answer(200, {"results": [{"body": form, "headers": {k.lower(): v for k, v in self.headers.items()}}]})
        graph = graph_named(graph_name) if graph_name != "nolabels" else None
        if graph is None:
            return self.answer(500, {"detailedMessage": "no graph"})
        status, body = answer_statement(graph, query)
        self.answer(status, body)

    def do_GET(self):
        self.route(b"")

    def do_POST(self):
        self.route(self.rfile.read(int(self.headers.get("Content-Length", "0"))))


class Server(ThreadingHTTPServer):
    daemon_threads = True


def main() -> int:
    return serve_fake(Server(("127.0.0.1", 0), Handler), RECORD)


if __name__ == "__main__":
    sys.exit(main())
