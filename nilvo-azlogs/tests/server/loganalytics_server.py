"""A loopback fake of the Azure Monitor Log Analytics query API for the
Azure source's tests: `POST /v1/workspaces/{workspace}/query` as documented,
answering {"tables":[{"name","columns":[{"name","type"}],"rows":[[…]]}]}
for the table the query names first, over plain HTTP on 127.0.0.1. A
request without a bearer token, or with an empty one, is answered 401.
It prints its port, then "ready", then answers command lines:

    answer TABLE JSON   answer queries of TABLE with this reply
    status TABLE N      answer queries of TABLE with status N and an error body
    raw TABLE TEXT      answer queries of TABLE with TEXT as the body
    big TABLE N         answer a body of N bytes (spaces)
    badbyte TABLE N     answer a body whose byte N is FF
    nested TABLE N      answer N nested arrays
    generate N          answer AppRequests with N generated rows of ten columns
    reset               the default replies only
    log                 the requests since the last "log", one JSON list of
                        {"path", "authorization", "content_type", "body"}

By default AppRequests answers three rows out of time order and AppTraces
one row; every other table an empty "tables" list."""

from __future__ import annotations

import json
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
import loopback_server  # noqa: E402

REQUEST_COLUMNS = [{"name": "TimeGenerated", "type": "datetime"}, {"name": "Name", "type": "string"},
                   {"name": "ResultCode", "type": "int"}, {"name": "Properties", "type": "dynamic"},
                   {"name": "Type", "type": "string"}]


def default_replies() -> dict[str, bytes]:
    requests = {"tables": [{"name": "PrimaryResult", "columns": REQUEST_COLUMNS, "rows": [
        ["2024-05-01T10:00:03Z", "GET /c", 200, "{\"region\":\"eu\"}", "AppRequests"],
        ["2024-05-01T10:00:01Z", "GET /x", 500, "{\"a\":{\"b\":1},\"region\":\"us\",\"tags\":[1,2]}", "AppRequests"],
        ["2024-05-01T10:00:02Z", "POST /y", 201, "not json", "AppRequests"],
    ]}]}
    traces = {"tables": [{"name": "PrimaryResult", "columns": [
        {"name": "TimeGenerated", "type": "datetime"}, {"name": "Message", "type": "string"},
        {"name": "SeverityLevel", "type": "int"}], "rows": [["2024-05-01T10:00:00.5Z", "started", 1]]}]}
    return {"AppRequests": json.dumps(requests).encode(), "AppTraces": json.dumps(traces).encode()}


def generated(count: int) -> bytes:
    columns = [{"name": n, "type": t} for n, t in (
        ("TimeGenerated", "datetime"), ("Id", "string"), ("Name", "string"), ("ResultCode", "string"),
        ("DurationMs", "real"), ("Success", "bool"), ("Url", "string"), ("ClientIP", "string"),
        ("Properties", "dynamic"), ("Type", "string"))]
    rows = [["2024-05-01T%02d:%02d:%02d.%03dZ" % (n // 3600 % 24, n // 60 % 60, n % 60, n % 1000), "id%d" % n,
             "GET /p/%d" % (n % 50), "200", n % 97 + 0.5, True, "https://example.com/p/%d" % (n % 50),
             "203.0.113.%d" % (n % 250), "{\"k\":%d}" % (n % 7), "AppRequests"] for n in range(count)]
    return json.dumps({"tables": [{"name": "PrimaryResult", "columns": columns, "rows": rows}]}).encode()


class Api(loopback_server.HttpFake):
    def __init__(self) -> None:
        super().__init__(Handler)
        self.replies = default_replies()
        self.statuses: dict[str, int] = {}
        self.requests: list[dict] = []


class Handler(loopback_server.QuietHandler):
    server: Api

    def do_POST(self) -> None:  # noqa: N802
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length).decode("utf-8", "replace")
        authorization = self.headers.get("Authorization", "")
        with self.server.lock:
            self.server.requests.append({"path": self.path, "authorization": authorization,
                                         "content_type": self.headers.get("Content-Type", ""), "body": raw})
        parts = self.path.split("/")
        if len(parts) != 5 or parts[1] != "v1" or parts[2] != "workspaces" or parts[4] != "query":
            return self.send(404, b'{"error":{"code":"PathNotFoundError","message":"The requested path does not exist"}}')
        if not authorization.startswith("Bearer ") or authorization == "Bearer ":
            return self.send(401, b'{"error":{"code":"AuthorizationRequiredError","message":"Valid authentication was not provided"}}')
        table = json.loads(raw).get("query", "").split(" ", 1)[0]
        with self.server.lock:
            status = self.server.statuses.get(table)
            reply = self.server.replies.get(table, b'{"tables":[]}')
        if status:
            return self.send(status, b'{"error":{"code":"InsufficientAccessError","message":"no access"}}')
        self.send(200, reply)


def main() -> int:
    api = Api()

    def command(word: str, rest: str) -> bool:
        table, _, value = rest.partition(" ")
        if word == "answer":
            api.replies[table] = value.encode()
        elif word == "status":
            api.statuses[table] = int(value)
        elif word == "raw":
            api.replies[table] = value.encode()
        elif word == "big":
            api.replies[table] = b" " * int(value)
        elif word == "badbyte":
            body = bytearray(b" " * (int(value) + 4))
            body[int(value)] = 0xFF
            api.replies[table] = bytes(body)
        elif word == "nested":
            depth = int(value)
            api.replies[table] = b"[" * depth + b"]" * depth
        elif word == "generate":
            api.replies["AppRequests"] = generated(int(table))
        elif word == "reset":
            api.replies, api.statuses = default_replies(), {}
        else:
            return False
        return True

    return loopback_server.serve_commands(api, command)


if __name__ == "__main__":
    sys.exit(main())
