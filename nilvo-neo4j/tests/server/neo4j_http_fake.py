"""A loopback fake of Neo4j's HTTP transactional API for the tests of the
Neo4j source, written from its published documentation since no Neo4j server
can be had here. Run as a program: prints its port on the first line and
"TLS_PORT DIRECTORY" on the second (a TLS listener whose certificate is signed
by DIRECTORY/ca.crt, made by the openssl command), then answers each line of
standard input until it closes:

  log            one JSON line: [statement, parameters] of every statement since
                 the last "log"
  fail WORD N [SKIP]  the next N statements holding WORD (after SKIP more
                 of them pass) answer an "errors" element with the code X and
                 the message Y
  failbare WORD N  the same, the element without a message

POST /db/{db}/tx/commit takes {"statements": [{"statement", "parameters"}]}
and answers {"results": [{"columns", "data": [{"row": [...]}]}], "errors": []}.
Every request must carry Basic credentials u:p (else 401 with
Neo.ClientError.Security.Unauthorized). Databases: "movies" (below), "empty"
(no labels), "many" (1,200 nodes labelled N, node i related to node i+1 for
even i), "n{N}" (N such nodes, made on first use). The statements understood are the source's.
"""

from __future__ import annotations

import base64
import json
import os
import pathlib
import re
import ssl
import sys
import tempfile
import threading
from http.server import BaseHTTPRequestHandler

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
from loopback_server import HttpFake, test_certificates  # noqa: E402

CREDENTIALS = "Basic " + base64.b64encode(b"u:p").decode("ascii")
INJECTION = "A`) DETACH DELETE (n"
STATE = {"lock": threading.Lock(), "log": [], "fail": {}}


def movies() -> dict:
    nodes = [
        ("4:db:1", ["Movie"], {"title": "The Matrix", "released": 1999}),
        ("4:db:2", ["Movie"], {"title": 7}),
        ("4:db:3", ["Movie"], {"released": 2000}),
        ("4:db:10", ["Person"], {"name": "Keanu", "born": 1964, "favourite": "The Matrix", "nick": None}),
        ("4:db:11", ["Person"], {"name": "Lana", "favourite": 2}),
        ("4:db:20", [INJECTION], {"name": "x"}),
        ("4:db:30", ["B", "A"], {"title": "Both"}),
    ]
    rels = [
        ("4:db:10", "ACTED_IN", "4:db:1", {"roles": ["Neo"]}),
        ("4:db:10", "ACTED_IN", "4:db:1", {"roles": ["Again"]}),
        ("4:db:11", "DIRECTED", "4:db:1", {"year": 1999}),
        ("4:db:11", "DIRECTED", "4:db:2", {}),
    ]
    return {"nodes": nodes, "rels": rels}


def many(count: int = 1200) -> dict:
    nodes = [(f"4:m:{i}", ["N"], {"i": i}) for i in range(count)]
    rels = [(f"4:m:{i}", "NEXT", f"4:m:{i + 1}", {"i": i}) for i in range(0, count - 1, 2)]
    return {"nodes": nodes, "rels": rels}


GRAPHS = {"movies": movies(), "empty": {"nodes": [], "rels": []}, "many": many()}
NODE_COLUMNS = "elementId(m), labels(m), properties(m)"
LABEL = r"`((?:[^`]|``)*)`"


def cells(node) -> list:
    return [node[0], node[1], node[2]]


def server_id(element_id: str) -> int:
    return int(element_id.rsplit(":", 1)[1])


def answer(graph: dict, statement: str, parameters: dict) -> list:
    """The rows of a statement; raises LookupError for one not understood."""
    if "ids" not in graph:
        graph["ids"] = {n[0]: n for n in graph["nodes"]}
    nodes = graph["ids"]
    if statement == "CALL db.labels()":
        return [[label] for label in sorted({l for n in graph["nodes"] for l in n[1]})]
    if statement == "CALL db.relationshipTypes()":
        return [[kind] for kind in sorted({r[1] for r in graph["rels"]})]
    match = re.fullmatch(r"MATCH \(m:" + LABEL + r"\) RETURN " + re.escape(NODE_COLUMNS) + r" ORDER BY (.*)", statement)
    if match:
        label = match.group(1).replace("``", "`")
        keys = [k.replace("``", "`") for k in re.findall(r"m\." + LABEL, match.group(2))]

        def order(n):
            if not keys:
                return server_id(n[0])
            for key in keys:
                if n[2].get(key) is not None:
                    return str(n[2][key])
            return str(server_id(n[0]))
        return [cells(n) for n in sorted((n for n in graph["nodes"] if label in n[1]), key=order)]
    match = re.fullmatch(r"MATCH \(m:" + LABEL + r"\) RETURN count\(m\)", statement)
    if match:
        label = match.group(1).replace("``", "`")
        return [[sum(label in n[1] for n in graph["nodes"])]]
    match = re.fullmatch(r"MATCH \(n\) WHERE elementId\(n\) = \$eid RETURN COUNT \{ \(n\)(-->|<--)\(\) \}", statement)
    if match:
        side = 0 if match.group(1) == "-->" else 2
        return [[sum(r[side] == parameters["eid"] for r in graph["rels"])]]
    match = re.fullmatch(r"MATCH \(m:" + LABEL + r"\) WHERE (?:m\." + LABEL + r" = \$v|(id\(m\) = toInteger\(\$v\))) "
                         r"RETURN " + re.escape(NODE_COLUMNS) + r" LIMIT 1", statement)
    if match:
        label = match.group(1).replace("``", "`")
        for n in sorted(graph["nodes"], key=lambda n: server_id(n[0])):
            if label not in n[1]:
                continue
            if match.group(3):
                try:
                    wanted = int(parameters["v"])
                except ValueError:
                    return []
                if server_id(n[0]) == wanted:
                    return [cells(n)]
            elif n[2].get(match.group(2).replace("``", "`")) == parameters["v"]:
                return [cells(n)]
        return []
    arrows = r"(-\[r\]->|<-\[r\]-)"
    match = re.fullmatch(r"MATCH \(n\) WHERE elementId\(n\) = \$eid MATCH \(n\)" + arrows + r"\(m\) RETURN type\(r\), "
                         r"properties\(r\), " + re.escape(NODE_COLUMNS) + r" ORDER BY type\(r\), id\(m\)", statement)
    if match:
        return [row[1:] for row in relationship_rows(graph, [parameters["eid"]], match.group(1) == "-[r]->", nodes)]
    match = re.fullmatch(r"MATCH \(n\) WHERE elementId\(n\) IN \$eids MATCH \(n\)" + arrows + r"\(m\) RETURN "
                         r"elementId\(n\), type\(r\), properties\(r\), " + re.escape(NODE_COLUMNS) +
                         r" ORDER BY elementId\(n\), type\(r\), id\(m\)", statement)
    if match:
        return relationship_rows(graph, parameters["eids"], match.group(1) == "-[r]->", nodes)
    match = re.fullmatch(r"MATCH \(a\)-\[r:" + LABEL + r"\]->\(b\) WHERE elementId\(a\) = \$s AND elementId\(b\) = \$t "
                         r"RETURN properties\(r\) LIMIT 1", statement)
    if match:
        kind = match.group(1).replace("``", "`")
        for start, each, end, props in graph["rels"]:
            if (start, each, end) == (parameters["s"], kind, parameters["t"]):
                return [[props]]
        return []
    raise LookupError(statement)


def relationship_rows(graph: dict, element_ids: list, outgoing: bool, nodes: dict) -> list:
    if "by_node" not in graph:  # indexed once, so a walk over many nodes stays linear
        graph["by_node"] = {}
        for rel in graph["rels"]:
            graph["by_node"].setdefault((rel[0], True), []).append(rel)
            graph["by_node"].setdefault((rel[2], False), []).append(rel)
    rows = []
    for eid in element_ids:
        for start, kind, end, props in graph["by_node"].get((eid, outgoing), []):
            far = end if outgoing else start
            rows.append([eid, kind, props] + cells(nodes[far]))
    rows.sort(key=lambda row: (row[0], row[1], server_id(row[3])))
    return rows


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def reply(self, status: int, body: dict) -> None:
        data = json.dumps(body).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        data = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        match = re.fullmatch(r"/db/([^/]+)/tx/commit", self.path)
        if self.headers.get("Authorization") != CREDENTIALS:
            return self.reply(401, {"errors": [{"code": "Neo.ClientError.Security.Unauthorized",
                                                "message": "No authentication header supplied."}]})
        if match and re.fullmatch(r"n\d+", match.group(1)) and match.group(1) not in GRAPHS:
            GRAPHS[match.group(1)] = many(int(match.group(1)[1:]))
        if not match or match.group(1) not in GRAPHS:
            return self.reply(404, {"errors": [{"code": "Neo.ClientError.Database.DatabaseNotFound",
                                                "message": "no such database"}]})
        request = json.loads(data)
        statement = request["statements"][0]["statement"]
        parameters = request["statements"][0]["parameters"]
        with STATE["lock"]:
            STATE["log"].append([statement, parameters])
            for (mode, word), counts in STATE["fail"].items():
                if counts[0] > 0 and word in statement:
                    if counts[1] > 0:
                        counts[1] -= 1
                        continue
                    counts[0] -= 1
                    error = {"code": "X", "message": "Y"} if mode == "fail" else {"code": "X"}
                    return self.reply(200, {"results": [], "errors": [error]})
        try:
            rows = answer(GRAPHS[match.group(1)], statement, parameters)
        except LookupError:
            return self.reply(200, {"results": [], "errors": [{"code": "Neo.ClientError.Statement.SyntaxError",
                                                              "message": f"not understood: {statement}"}]})
        self.reply(200, {"results": [{"columns": [], "data": [{"row": row, "meta": []} for row in rows]}],
                         "errors": []})


def main() -> int:
    # The certificates go with the fake, however it ends.
    with tempfile.TemporaryDirectory(prefix="nilvo-neo4j-") as directory:
        return run(directory)


def run(directory: str) -> int:
    server = HttpFake(Handler)
    server.start()
    print(server.port, flush=True)
    failed = test_certificates(directory)
    tls = None
    if failed:
        print(failed, flush=True)
    else:
        tls = HttpFake(Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(directory, "server.crt"), os.path.join(directory, "server.key"))
        tls.socket = context.wrap_socket(tls.socket, server_side=True)
        tls.start()
        print(f"{tls.port} {directory}", flush=True)
    for line in sys.stdin:
        words = line.split()
        if words[:1] == ["log"]:
            with STATE["lock"]:
                taken, STATE["log"] = STATE["log"], []
            print(json.dumps(taken), flush=True)
        elif words[:1] in (["fail"], ["failbare"]) and len(words) in (3, 4):
            with STATE["lock"]:
                STATE["fail"][(words[0], words[1])] = [int(words[2]), int(words[3]) if len(words) == 4 else 0]
            print("ok", flush=True)
        else:
            print("?", flush=True)
    server.stop()
    if tls is not None:
        tls.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
