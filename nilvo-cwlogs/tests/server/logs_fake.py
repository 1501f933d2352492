"""A loopback stand-in of the CloudWatch Logs JSON 1.1 API for what moto
does not give on demand: forced pages, a repeated nextToken, error bodies,
bodies that are no JSON or too long, and odd event members. Prints its port
on the first line and serves on 127.0.0.1 until standard input closes; the
line "log" is answered with one JSON line of the requests since the last
"log", each [operation, body] ("!unsigned" for the operation of a request
whose signature botocore's SigV4Auth did not accept, or whose content-type
or x-amz-target was wrong; a session token in the request is part of what
is checked).

Every request is checked against the access key AK and secret SK. The group
names the answer of FilterLogEvents:
  pages    25,000 generated events, paged by the body's limit (10,000
           without one), the nextToken being the offset
  repeat   every page answers the nextToken "same"
  fresh    every page empty, under a new nextToken each time
  endless  every page answers a new nextToken and no events
  fail400  400 with a ResourceNotFoundException body
  notjson  the body "[1] x"
  big      a body of 300 spaces
  odd      events with a fractional, a string and a negative timestamp,
           a fractional ingestionTime, and equal times told apart by id
  flaky    400 for the first request, the events of "odd" after it
  empties  one compact page of 1,000,000 empty events ({})
DescribeLogGroups answers two pages ("pages", "flaky" and 7; then "odd");
at the path /repeat every page answers the nextToken "x", at /fresh every
page one more group under a new nextToken, at /alternate "a", "b", "a", …,
at /empties one compact page of 1,000,000 empty groups ({})."""

from __future__ import annotations

import json
import pathlib
import sys
import threading

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
import fake_service  # noqa: E402
from loopback_server import QuietHandler  # noqa: E402
from sigv4_check import sigv4_signed  # noqa: E402


LOG = fake_service.Log()
LOCK = threading.Lock()
FLAKY = {"asked": 0}

ODD = [
    {"timestamp": 1.7e12, "message": "fraction"},
    {"timestamp": "1", "message": "string"},
    {"message": "none"},
    {"timestamp": 9223372036854775808, "message": "past the range"},
    {"timestamp": -1, "message": "before 1970", "eventId": "n", "logStreamName": "s",
     "ingestionTime": 1.5},
    {"timestamp": 5, "message": "b", "eventId": "ab"},
    {"timestamp": 5, "message": "c", "eventId": "b"},
    {"timestamp": 5, "message": "no id"},
    {"timestamp": 5, "message": "a", "eventId": "a", "ingestionTime": 7},
    "not an object",
]


def generated(start: int, size: int) -> list:
    return [{"timestamp": 1714557600000 + n, "message": "event %d" % n, "eventId": "%08d" % n,
             "logStreamName": "s"} for n in range(start, min(start + size, 25_000))]


def filter_events(body: dict) -> tuple[int, bytes]:
    group = body.get("logGroupName")
    if group == "pages":
        start = int(body.get("nextToken", "0"))
        size = int(body.get("limit", 10_000))
        answer: dict = {"events": generated(start, size), "searchedLogStreams": []}
        if start + size < 25_000:
            answer["nextToken"] = str(start + size)
        return 200, json.dumps(answer).encode()
    if group == "repeat":
        return 200, json.dumps({"events": [], "nextToken": "same"}).encode()
    if group == "fresh":
        return 200, json.dumps({"events": [], "nextToken": str(int(body.get("nextToken", "0")) + 1)}).encode()
    if group == "endless":
        return 200, json.dumps({"events": [], "nextToken": "t" + body.get("nextToken", "")}).encode()
    if group == "fail400" or (group == "flaky" and FLAKY["asked"] == 1):
        return 400, json.dumps({"__type": "ResourceNotFoundException",
                                "message": "The specified log group does not exist."}).encode()
    if group == "notjson":
        return 200, b"[1] x"
    if group == "big":
        return 200, b" " * 300
    if group == "empties":
        return 200, b'{"events":[' + b",".join([b"{}"] * 1_000_000) + b"]}"
    if group in ("odd", "flaky"):
        return 200, json.dumps({"events": ODD}).encode()
    return 200, b'{"events":[]}'


def describe_groups(path: str, body: dict) -> tuple[int, bytes]:
    if path == "/repeat":
        return 200, json.dumps({"logGroups": [{"logGroupName": "x"}], "nextToken": "x"}).encode()
    if path == "/fresh":
        n = int(body.get("nextToken", "0")) + 1
        return 200, json.dumps({"logGroups": [{"logGroupName": "g%d" % n}], "nextToken": str(n)}).encode()
    if path == "/alternate":
        return 200, json.dumps({"logGroups": [], "nextToken": "b" if body.get("nextToken") == "a" else "a"}).encode()
    if path == "/empties":
        return 200, b'{"logGroups":[' + b",".join([b"{}"] * 1_000_000) + b"]}"
    if "nextToken" not in body:
        return 200, json.dumps({"logGroups": [{"logGroupName": "pages"}, {"logGroupName": "flaky"},
                                              {"logGroupName": 7}, {"arn": "no name"}], "nextToken": "t2"}).encode()
    return 200, json.dumps({"logGroups": [{"logGroupName": "odd"}]}).encode()


def signed(handler, data: bytes) -> bool:
    return sigv4_signed(handler, data, service="logs", secret="SK")


class Handler(QuietHandler):
    disable_nagle_algorithm = True

    def send(self, status: int, body: bytes) -> None:
        super().send(status, body, "application/x-amz-json-1.1")

    def do_POST(self):
        data = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        target = self.headers.get("x-amz-target", "")
        operation = target.removeprefix("Logs_20140328.")
        ok = (signed(self, data) and self.headers.get("content-type") == "application/x-amz-json-1.1"
              and target.startswith("Logs_20140328."))
        body = json.loads(data)
        LOG.add([operation if ok else "!unsigned", data.decode("utf-8", "replace")])
        with LOCK:
            if body.get("logGroupName") == "flaky":
                FLAKY["asked"] += 1
        if not ok:
            self.send(400, b'{"message": "The request signature we calculated does not match"}')
        elif operation == "FilterLogEvents":
            self.send(*filter_events(body))
        elif operation == "DescribeLogGroups":
            self.send(*describe_groups(self.path.split("?")[0], body))
        else:
            self.send(400, json.dumps({"message": f"unknown operation {operation}"}).encode())


def main() -> int:
    fake_service.serve(Handler, LOG, lambda _: None)
    return 0


if __name__ == "__main__":
    sys.exit(main())
