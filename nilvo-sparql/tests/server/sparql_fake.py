"""A loopback stand-in of a SPARQL 1.1 query endpoint for the source's request
tests, serving what a real server does not. Run as a program: prints its port
on the first line and serves on 127.0.0.1 until standard input closes. Every
POST path answers one way:

  /echo       200, results whose rows are the request: {"body": the form body},
              then one {"h": "name: value"} per header, in arrival order
  /rows       200, two rows of ?s
  /empty      200, "{}"
  /ask        200, {"head": {}, "boolean": true}
  /html       200, an HTML page
  /fail       500 with a JSON body
  /flaky      its Nth request: 1 the class list (one class, http://e.org/C), 2 a 500,
              3 the members (http://e.org/a), 4 a 500, then rows of ?p ?o with one
              literal (p: http://e.org/p#name, o: "A")
  /flaky-count  one row {"n": how many /flaky requests came}
  /odd        a label or referrers query: a 500; any other: rows with members of
              the wrong JSON type among them (classes "http://e.org/a b" and
              http://e.org/C, the member http://e.org/m)
  /odd-count  one row {"n": how many /odd requests came}
"""

from __future__ import annotations

import json
import pathlib
import sys
from http.server import BaseHTTPRequestHandler

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
from loopback_server import HttpFake, answer  # noqa: E402


def literal(text: str) -> dict:
    return {"type": "literal", "value": text}


ROWS = {"head": {"vars": ["s"]}, "results": {"bindings": [
    {"s": {"type": "uri", "value": "http://example.org/a"}},
    {"s": {"type": "uri", "value": "http://example.org/b"}},
]}}


FLAKY = {"count": 0}
FLAKY_ANSWERS = [
    (200, {"results": {"bindings": [{"t": {"type": "uri", "value": "http://e.org/C"}}]}}),
    (500, {}),
    (200, {"results": {"bindings": [{"s": {"type": "uri", "value": "http://e.org/a"}}]}}),
    (500, {}),
]
TRIPLE = {"results": {"bindings": [{"p": {"type": "uri", "value": "http://e.org/p#name"}, "o": literal("A")}]}}


ODD = {"count": 0}
ODD_ROWS = {"results": {"bindings": [
    {"t": {"type": "uri", "value": "http://e.org/a b"}, "s": {"type": "uri", "value": 7}},
    {"t": {"type": "uri", "value": 5}},
    {"t": {"type": "uri", "value": "http://e.org/C"}, "s": {"type": "uri", "value": "http://e.org/m"}},
]}}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def answer(self, status: int, body: bytes, content_type: str = "application/sparql-results+json") -> None:
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        data = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        path = self.path.split("?")[0]
        if path == "/echo":
            rows = [{"body": literal(data.decode("latin-1"))}]
            rows += [{"h": literal(f"{name}: {value}")} for name, value in self.headers.items()]
            self.answer(200, json.dumps({"results": {"bindings": rows}}).encode("utf-8"))
        elif path == "/rows":
            self.answer(200, json.dumps(ROWS).encode("utf-8"))
        elif path == "/empty":
            self.answer(200, b"{}")
        elif path == "/ask":
            self.answer(200, b'{"head": {}, "boolean": true}')
        elif path == "/html":
            self.answer(200, b"<html><body>Not here</body></html>", "text/html")
        elif path == "/flaky":
            FLAKY["count"] += 1
            n = FLAKY["count"]
            status, body = FLAKY_ANSWERS[n - 1] if n <= len(FLAKY_ANSWERS) else (200, TRIPLE)
            self.answer(status, json.dumps(body).encode("utf-8"))
        elif path == "/flaky-count":
            self.answer(200, json.dumps({"results": {"bindings": [{"n": literal(str(FLAKY["count"]))}]}}).encode("utf-8"))
        elif path == "/odd":
            ODD["count"] += 1
            query = data.decode("latin-1")
            if "langMatches" in query or "SELECT+%3Fp+%3Fs" in query:
                self.answer(500, b"")
            else:
                self.answer(200, json.dumps(ODD_ROWS).encode("utf-8"))
        elif path == "/odd-count":
            self.answer(200, json.dumps({"results": {"bindings": [{"n": literal(str(ODD["count"]))}]}}).encode("utf-8"))
        elif path == "/fail":
            self.answer(500, b'{"message": "the store is down"}', "application/json")
        else:
            self.answer(404, b"")


def main() -> int:
    server = HttpFake(Handler)
    server.start()
    answer(str(server.port))
    sys.stdin.read()
    server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
