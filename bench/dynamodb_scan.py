"""The DynamoDB source's table scan against boto3's paginated scan.

A loopback stand-in of the service (in this process) holds one table of N
items (100,000 by default) served in Scan pages of about 1 MB; both sides read
one attribute of every item, each in a fresh process: the source through
`/items/*::total`, boto3 through its Scan paginator with every item
deserialised. Prints the medians of three runs at a tenth of N and at N, so
the time per item shows the growth.

    python3 bench/dynamodb_scan.py [items]

Runs the nilvo installed in the interpreter (the wheel) and needs boto3;
nothing here asserts a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import json
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from timing import median_seconds

PAGE_BYTES = 1 << 20

OURS = """
import sys, nilvo
d = nilvo.open(f"dynamodb://us-east-1?endpoint=http://127.0.0.1:{sys.argv[1]}")
print(len(d.values("/items/*::total")))
"""

PEER = """
import sys, boto3
from boto3.dynamodb.types import TypeDeserializer
client = boto3.client("dynamodb", endpoint_url=f"http://127.0.0.1:{sys.argv[1]}", region_name="us-east-1")
read = TypeDeserializer().deserialize
totals = []
for page in client.get_paginator("scan").paginate(TableName="items"):
    for item in page["Items"]:
        totals.append({name: read(value) for name, value in item.items()}["total"])
print(len(totals))
"""


def pages_of(count: int) -> tuple[list[bytes], dict[str, int]]:
    """The table's Scan answers, each about PAGE_BYTES, and the page that
    follows each page marker."""
    pages, after, items, size = [], {}, [], 0
    for n in range(count):
        item = {"id": {"S": f"k{n:07d}"}, "total": {"N": str(n * 7 % 1000)}, "name": {"S": f"customer {n}"},
                "tags": {"SS": ["a", "b"]}, "lines": {"L": [{"N": "1"}, {"M": {"sku": {"S": "x"}}}]}}
        items.append(item)
        size += len(json.dumps(item))
        if size >= PAGE_BYTES or n == count - 1:
            body = {"Items": items, "Count": len(items)}
            if n != count - 1:
                body["LastEvaluatedKey"] = {"id": item["id"]}
                after[item["id"]["S"]] = len(pages) + 1
            pages.append(json.dumps(body).encode())
            items, size = [], 0
    return pages, after


class Service(ThreadingHTTPServer):
    daemon_threads = True
    pages: list[bytes] = []
    after: dict[str, int] = {}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers.get("Content-Length", "0"))) or b"{}")
        operation = self.headers.get("x-amz-target", "").removeprefix("DynamoDB_20120810.")
        if operation == "ListTables":
            answer = json.dumps({"TableNames": ["items"]}).encode()
        elif operation == "DescribeTable":
            answer = json.dumps({"Table": {"TableName": "items",
                                           "KeySchema": [{"AttributeName": "id", "KeyType": "HASH"}]}}).encode()
        elif operation == "Scan":
            start = body.get("ExclusiveStartKey")
            answer = self.server.pages[0 if start is None else self.server.after[start["id"]["S"]]]
        else:
            answer = b"{}"
        self.send_response(200)
        self.send_header("Content-Type", "application/x-amz-json-1.0")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)


def measure(count: int) -> tuple[float, float]:
    service = Service(("127.0.0.1", 0), Handler)
    service.pages, service.after = pages_of(count)
    threading.Thread(target=service.serve_forever, daemon=True).start()
    port = str(service.server_address[1])
    env = dict(os.environ, AWS_ACCESS_KEY_ID="bench", AWS_SECRET_ACCESS_KEY="bench", AWS_DEFAULT_REGION="us-east-1")
    try:
        return (median_seconds([sys.executable, "-c", OURS, port], env=env),
                median_seconds([sys.executable, "-c", PEER, port], env=env))
    finally:
        service.shutdown()


def main() -> None:
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    for n in (count // 10, count):
        ours, peer = measure(n)
        print(f"{n:>8} items  nilvo {ours:7.3f} s ({ours / n * 1e6:6.2f} us/item)  "
              f"boto3 {peer:7.3f} s  ratio {ours / peer:.2f}x")


if __name__ == "__main__":
    main()
