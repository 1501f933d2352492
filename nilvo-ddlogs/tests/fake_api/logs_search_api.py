"""A loopback fake of the Datadog Logs search API for the Datadog source's
tests: `POST /api/v2/logs/events/search` as documented, the events held
here paged by the body's page limit and cursor, over plain HTTP on
127.0.0.1. Requests without both key headers are answered 403. It prints
its port, then "ready", then answers command lines:

    hold JSON        hold these events (a JSON array in the documented shape)
    generate N       hold N generated events
    overfill K       every page carries K events more than asked
    repeat           every page's cursor is "same"
    status N         answer every request with status N and an error body
    body TEXT        answer every request with TEXT as its body
    big N            answer every request with a body of N bytes
    empties N        answer every request with one compact page of N empty
                     events ({})
    reset            none of the five above
    log              the requests since the last "log", one JSON list of
                     {"path", "headers": [[name, value], ...], "body"}

Events are written from the API's documentation; the cursor is the offset
of the next event as text, absent after the last page."""

from __future__ import annotations

import json
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
import loopback_server  # noqa: E402

KEY_HEADERS = ("dd-api-key", "dd-application-key", "content-type")


def generated(count: int) -> list[dict]:
    return [{"id": "AQAAAY%010d" % n, "type": "log", "attributes": {
        "timestamp": "2024-05-01T%02d:%02d:%02d.%03dZ" % (n // 3600 % 24, n // 60 % 60, n % 60, n % 1000),
        "status": "info", "service": "web", "host": "h%d" % (n % 7), "message": "request %d" % n,
        "tags": ["env:prod", "version:%d" % (n % 3)],
        "attributes": {"http": {"status_code": 200, "method": "GET"}, "duration": n % 997}}}
        for n in range(count)]


class Api(loopback_server.HttpFake):
    def __init__(self) -> None:
        super().__init__(Handler)
        self.events: list[dict] = []
        self.overfill = 0
        self.repeat = False
        self.status = 0
        self.body: bytes | None = None
        self.requests: list[dict] = []


class Handler(loopback_server.QuietHandler):
    server: Api

    def do_POST(self) -> None:  # noqa: N802
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length).decode("utf-8", "replace")
        headers = [[k.lower(), v] for k, v in self.headers.items() if k.lower() in KEY_HEADERS]
        with self.server.lock:
            self.server.requests.append({"path": self.path, "headers": headers, "body": raw})
            status, body, repeat, overfill = self.server.status, self.server.body, self.server.repeat, self.server.overfill
            events = self.server.events
        if self.path != "/api/v2/logs/events/search":
            return self.send(404, b'{"errors":["Not found"]}')
        names = [h[0] for h in headers]
        if "dd-api-key" not in names or "dd-application-key" not in names:
            return self.send(403, b'{"errors":["Forbidden"]}')
        if status:
            return self.send(status, json.dumps({"errors": ["Forbidden"]}).encode())
        if body is not None:
            return self.send(200, body)
        request = json.loads(raw)
        page = request.get("page", {})
        cursor = str(page.get("cursor", "0"))
        start = int(cursor) if cursor.isdigit() else 0
        size = int(page.get("limit", 10)) + overfill
        chunk = events[start:start + size]
        answer: dict = {"data": chunk, "links": {}, "meta": {"status": "done", "elapsed": 1}}
        if repeat:
            answer["meta"]["page"] = {"after": "same"}
        elif start + size < len(events):
            answer["meta"]["page"] = {"after": str(start + size)}
        self.send(200, json.dumps(answer).encode())


def main(events: list[dict] | None = None) -> int:
    """Serves until standard input closes, holding `events` at the start."""
    api = Api()
    api.events = list(events or [])

    def command(word: str, rest: str) -> bool:
        if word == "hold":
            api.events = json.loads(rest)
        elif word == "generate":
            api.events = generated(int(rest))
        elif word == "overfill":
            api.overfill = int(rest)
        elif word == "repeat":
            api.repeat = True
        elif word == "status":
            api.status = int(rest)
        elif word == "body":
            api.body = rest.encode()
        elif word == "big":
            api.body = b" " * int(rest)
        elif word == "empties":
            api.body = b'{"data":[' + b",".join([b"{}"] * int(rest)) + b"]}"
        elif word == "reset":
            api.overfill, api.repeat, api.status, api.body = 0, False, 0, None
        else:
            return False
        return True

    return loopback_server.serve_commands(api, command)


if __name__ == "__main__":
    sys.exit(main())
