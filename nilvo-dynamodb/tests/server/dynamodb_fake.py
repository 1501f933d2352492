"""A loopback stand-in of the DynamoDB JSON 1.0 API for the source's request
tests, serving what a real service does not: forced pages, repeated page
markers and error bodies. Run as a program: prints its port on the first
line and serves on 127.0.0.1 until standard input closes; the line "log" is
answered with one JSON line of the requests since the last "log", each
[operation, body] (bodies as sent, "!unsigned" for the operation of a request
whose signature botocore's SigV4Auth did not accept or whose content-type or
x-amz-target was wrong).

Every request is checked against the access key AK, secret SK and the
region and service of its scope; a wrong signature answers 400 with
{"message": "The request signature we calculated does not match"}.

The endpoint path picks the account:
  /        ListTables in three pages ("b", "A", 7; "a"; "t" and the tables
           below), each table answering by its name (see TABLES)
  /repeat  ListTables whose every page names "x" as its marker
  /alternate  ListTables whose pages name "a", "b", "a", … as their markers
  /endless    ListTables whose every page names a new marker
  /empties    ListTables of one compact page of 1,000,000 empty names
"""

from __future__ import annotations

import itertools
import json
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
import fake_service  # noqa: E402
from loopback_server import QuietHandler  # noqa: E402
from sigv4_check import sigv4_signed  # noqa: E402


LOG = fake_service.Log()
FRESH = itertools.count()

HASH_ID = {"Table": {"KeySchema": [{"AttributeName": "id", "KeyType": "HASH"}]}}
EVENTS = {"Table": {"KeySchema": [{"AttributeName": "user", "KeyType": "HASH"},
                                  {"AttributeName": "seq", "KeyType": "RANGE"}]}}
NO_HASH = {"Table": {"KeySchema": [{"AttributeName": "seq", "KeyType": "OTHER"}]}}
TWO_HASH = {"Table": {"KeySchema": [{"AttributeName": "a", "KeyType": "HASH"},
                                    {"AttributeName": "id", "KeyType": "HASH"}]}}


def page(items, marker=None):
    body = {"Items": items}
    if marker is not None:
        body["LastEvaluatedKey"] = marker
    return 200, json.dumps(body).encode()


def item(key, **more):
    out = {"id": {"S": key} if isinstance(key, str) else {"N": str(key)}}
    out.update(more)
    return out


def scan(table: str, start) -> tuple[int, bytes]:
    if table == "t":  # two pages; the marker's members in their sent order
        if start is None:
            return page([item("k9")], {"id": {"S": "k9"}, "a": {"N": "1"}})
        return page([item("k1")], {})
    if table == "nums":
        return page([item(9, order_id={"N": "5"}), item(10, ref={"N": "nan"}), "odd"])
    if table == "nohash":
        return page([{"seq": {"N": "2"}}, {"seq": {"N": "1"}}], None)
    if table == "twohash":
        return page([item("z"), item("y")], "marker")
    if table == "events":
        return page([{"user": {"S": "u1"}, "seq": {"N": "2"}}, {"user": {"S": "u1"}, "seq": {"N": "1"}}])
    if table == "repeat":
        return page([item("r")], {"id": {"S": "same"}})
    if table == "notjson":
        return 200, b"not json"
    if table == "big":
        return 200, b" " * (268435456 + 1)
    if table == "empties":  # a million empty items in 3 MB, compact
        return 200, b'{"Items":[' + b",".join([b"{}"] * 1000000) + b"]}"
    if table == "exact":
        head = b'{"Items":[{"id":{"S":"e"}}]}'
        return 200, head + b" " * (268435456 - len(head))
    return page([])


def describe(table: str) -> tuple[int, bytes]:
    if table == "m400":
        return 400, json.dumps({"__type": "x#ResourceNotFoundException", "message": "lower"}).encode()
    if table == "M400":
        return 400, json.dumps({"__type": "x", "Message": "upper"}).encode()
    if table == "html502":
        return 502, b"<html><body>Bad gateway</body></html>"
    if table == "events":
        return 200, json.dumps(EVENTS).encode()
    if table == "nohash":
        return 200, json.dumps(NO_HASH).encode()
    if table == "twohash":
        return 200, json.dumps(TWO_HASH).encode()
    return 200, json.dumps(HASH_ID).encode()


def list_tables(path: str, body: dict) -> tuple[int, bytes]:
    start = body.get("ExclusiveStartTableName")
    if path == "/repeat":
        return 200, json.dumps({"TableNames": ["x"], "LastEvaluatedTableName": "x"}).encode()
    if path == "/alternate":
        return 200, json.dumps({"TableNames": [], "LastEvaluatedTableName": "b" if start == "a" else "a"}).encode()
    if path == "/empties":
        return 200, b'{"TableNames":[' + b",".join([b'""'] * 1000000) + b"]}"
    if path == "/endless":
        return 200, json.dumps({"TableNames": [], "LastEvaluatedTableName": "m" + str(next(FRESH))}).encode()
    if start is None:
        return 200, json.dumps({"TableNames": ["b", "A", 7], "LastEvaluatedTableName": "b"}).encode()
    if start == "b":
        return 200, json.dumps({"TableNames": ["a"], "LastEvaluatedTableName": "c"}).encode()
    names = ["t", "nums", "nohash", "twohash", "events", "repeat", "notjson", "m400", "M400", "html502",
             "orders", "customers", "fails", "big", "exact", "empties"]
    return 200, json.dumps({"TableNames": names}).encode()


def answer(path: str, operation: str, body: dict) -> tuple[int, bytes]:
    table = body.get("TableName", "")
    if operation == "ListTables":
        return list_tables(path, body)
    if operation == "DescribeTable":
        return describe(table)
    if operation == "Scan":
        return scan(table, body.get("ExclusiveStartKey"))
    if operation == "GetItem":
        if table == "customers":
            return 500, json.dumps({"message": "lookup broke"}).encode()
        key = body["Key"]["id"]
        if key == {"N": "5"}:
            return 200, json.dumps({"Item": item(5, customer_id={"S": "c1"})}).encode()
        return 200, b"{}"
    if operation == "Query":
        value = body["ExpressionAttributeValues"][":v"]
        if value == {"S": "u1"}:
            return 200, json.dumps({"Items": [{"user": {"S": "u1"}, "seq": {"N": "1"}}], "Count": 1}).encode()
        return 200, json.dumps({"Items": []}).encode()
    return 400, json.dumps({"message": f"unknown operation {operation}"}).encode()


def signed(handler, data: bytes) -> bool:
    return sigv4_signed(handler, data, service="dynamodb", secret="SK")


class Handler(QuietHandler):
    disable_nagle_algorithm = True

    def send(self, status: int, body: bytes) -> None:
        super().send(status, body, "application/x-amz-json-1.0")

    def do_POST(self):
        data = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        target = self.headers.get("x-amz-target", "")
        operation = target.removeprefix("DynamoDB_20120810.")
        ok = (signed(self, data) and self.headers.get("content-type") == "application/x-amz-json-1.0"
              and target.startswith("DynamoDB_20120810."))
        LOG.add([operation if ok else "!unsigned", data.decode("utf-8", "replace")])
        if not ok:
            self.send(400, b'{"message": "The request signature we calculated does not match"}')
            return
        status, body = answer(self.path.split("?")[0], operation, json.loads(data))
        self.send(status, body)


def main() -> int:
    fake_service.serve(Handler, LOG, lambda _: None)
    return 0


if __name__ == "__main__":
    sys.exit(main())
