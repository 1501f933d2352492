"""A loopback fake of Cloudflare's Logpull API for the Cloudflare source's
tests: `GET /client/v4/zones/{zone}/logs/received` as documented, answering
newline-separated JSON objects (400 with a JSON error body for a request
without start or end, or without a bearer token), over plain HTTP on
127.0.0.1. It prints its port, then "ready", then answers command lines:

    lines JSON       answer the lines of this JSON list of texts, joined by "\\n"
    generate N       answer N generated lines
    status N         answer every request with status N and an error body
    big N            answer a body of N bytes (spaces)
    badbyte N        answer "{}" lines with the byte FF at offset N
    reset            back to the two default lines
    log              the requests since the last "log", one JSON list of
                     {"path", "query", "authorization"}

The default lines are two requests of one zone written from the API's
documentation."""

from __future__ import annotations

import json
import pathlib
import sys
import urllib.parse

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
import loopback_server  # noqa: E402

DEFAULT = [
    json.dumps({"RayID": "r2", "EdgeStartTimestamp": "2024-05-01T10:00:02Z", "ClientRequestMethod": "POST",
                "ClientRequestHost": "h", "ClientRequestURI": "/b", "EdgeResponseStatus": 503,
                "OriginResponseStatus": 503, "OriginResponseTime": 120000000, "ClientIP": "192.0.2.2",
                "CacheCacheStatus": "miss"}),
    json.dumps({"RayID": "r1", "EdgeStartTimestamp": "2024-05-01T10:00:01Z", "ClientRequestMethod": "GET",
                "ClientRequestHost": "h", "ClientRequestURI": "/a", "EdgeResponseStatus": 200,
                "OriginResponseStatus": 200, "OriginResponseTime": 30000000, "ClientIP": "192.0.2.1",
                "CacheCacheStatus": "hit"}),
]


def generated(count: int) -> bytes:
    return "".join(json.dumps({
        "RayID": "%016x" % n, "EdgeStartTimestamp": 1714557600000000000 + n * 1000, "ClientRequestMethod": "GET",
        "ClientRequestHost": "example.com", "ClientRequestURI": "/p/%d" % (n % 100), "EdgeResponseStatus": 200,
        "ClientIP": "198.51.100.%d" % (n % 250), "CacheCacheStatus": "hit"}) + "\n" for n in range(count)).encode()


class Api(loopback_server.HttpFake):
    def __init__(self) -> None:
        super().__init__(Handler)
        self.body = ("\n".join(DEFAULT) + "\n").encode()
        self.status = 0
        self.requests: list[dict] = []


class Handler(loopback_server.QuietHandler):
    server: Api

    def do_GET(self) -> None:  # noqa: N802
        path, _, query = self.path.partition("?")
        authorization = self.headers.get("Authorization", "")
        with self.server.lock:
            self.server.requests.append({"path": path, "query": query, "authorization": authorization})
            status, body = self.server.status, self.server.body
        params = urllib.parse.parse_qs(query)
        error = None
        if not (path.startswith("/client/v4/zones/") and path.endswith("/logs/received")):
            error = (404, "No route for that URI")
        elif not authorization.startswith("Bearer "):
            error = (400, "Authentication error")
        elif "start" not in params or "end" not in params:
            error = (400, "start and end are required")
        elif status:
            error = (status, "bad query: time range")
        if error:
            payload = {"success": False, "errors": [{"code": 1000 + error[0], "message": error[1]}],
                       "messages": [], "result": None}
            return self.send(error[0], json.dumps(payload).encode())
        self.send(200, body, "application/x-ndjson")


def main() -> int:
    api = Api()

    def command(word: str, rest: str) -> bool:
        if word == "lines":
            api.body = "\n".join(json.loads(rest)).encode()
        elif word == "generate":
            api.body = generated(int(rest))
        elif word == "status":
            api.status = int(rest)
        elif word == "big":
            api.body = b" " * int(rest)
        elif word == "badbyte":
            body = bytearray(b"{}\n" * (int(rest) // 3 + 2))
            body[int(rest)] = 0xFF
            api.body = bytes(body)
        elif word == "reset":
            api.body, api.status = ("\n".join(DEFAULT) + "\n").encode(), 0
        else:
            return False
        return True

    return loopback_server.serve_commands(api, command)


if __name__ == "__main__":
    sys.exit(main())
