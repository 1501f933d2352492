"""Firestore walks against the fake service (nilvo-firestore/tests/server):
1,000 collections of 10 to 100 documents (up to 100,000), every collection
listed in pages of 300 and one field of each document read, by the optimised
bench build and by a Python peer making the same REST calls with http.client
over one connection and decoding the same typed values. The time per
document stays flat when the walk is linear; the goal is at most the peer's
time. Prints figures; never run in CI.

    python3 bench/firestore_walk.py
"""

from __future__ import annotations

import http.client
import json
import pathlib
import subprocess
import sys
import time

from bench_build import bench_binary

ROOT = pathlib.Path(__file__).resolve().parent.parent
SERVER = ROOT / "nilvo-firestore" / "tests" / "server" / "firestore_server.py"
DOCS = "/v1/projects/p/databases/d/documents"
HEADERS = {"Authorization": "Bearer tok", "x-goog-request-params": "project_id=p&database_id=d"}


def decode(value):
    if "stringValue" in value:
        return value["stringValue"]
    if "integerValue" in value:
        return int(value["integerValue"])
    if "doubleValue" in value:
        return float(value["doubleValue"])
    return None


def peer(port):
    start = time.perf_counter()
    connection = http.client.HTTPConnection("127.0.0.1", port)

    def call(method, path, body=None):
        connection.request(method, path, body=body, headers=HEADERS)
        return json.loads(connection.getresponse().read())

    ids = []
    token = None
    while True:
        page = call("POST", DOCS + ":listCollectionIds", json.dumps({"pageToken": token} if token else {}))
        ids += page.get("collectionIds", [])
        token = page.get("nextPageToken")
        if not token:
            break
    documents = values = 0
    for collection in ids:
        token = None
        while True:
            path = f"{DOCS}/{collection}?pageSize=300" + (f"&pageToken={token}" if token else "")
            page = call("GET", path)
            for document in page.get("documents", []):
                documents += 1
                fields = {name: decode(value) for name, value in document.get("fields", {}).items()}
                if fields.get("n") is not None:
                    values += 1
            token = page.get("nextPageToken")
            if not token:
                break
    return time.perf_counter() - start, documents, values


def main() -> None:
    binary = bench_binary("nilvo-firestore-bench")
    server = subprocess.Popen([sys.executable, str(SERVER)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    port = int(server.stdout.readline())
    try:
        print("documents  nilvo s  peer s  nilvo us/doc  ratio")
        for per in (10, 50, 100):
            scenario = {"documents": {}, "generate": {"collections": 1000, "documents": per}}
            server.stdin.write(json.dumps(scenario) + "\n")
            server.stdin.flush()
            assert server.stdout.readline().strip() == "ready"
            seconds, documents, values = subprocess.run(
                [str(binary), f"http://127.0.0.1:{port}"], check=True, capture_output=True, text=True).stdout.split()
            assert int(documents) == int(values) == 1000 * per
            theirs, their_documents, _ = peer(port)
            assert their_documents == 1000 * per
            ours = float(seconds)
            print(f"{1000 * per:>9}  {ours:7.3f}  {theirs:6.3f}  {ours * 1e6 / (1000 * per):12.1f}  {ours / theirs:5.2f}")
    finally:
        server.stdin.close()
        server.wait()


if __name__ == "__main__":
    main()
