"""Datastore scans against the fake service (nilvo-datastore/tests/server):
one kind of 25,000 to 100,000 entities in batches of 300, every entity listed
and one property of each read, by the optimised bench build and by a Python
peer sending the same runQuery calls with http.client over one connection and
converting the same values. The time per entity stays flat when the scan is
linear; the goal is at most the peer's time. Prints figures; never run in CI.

    python3 bench/datastore_scan.py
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
SERVER = ROOT / "nilvo-datastore" / "tests" / "server" / "datastore_server.py"
HEADERS = {"Authorization": "Bearer tok", "x-goog-request-params": "project_id=proj&database_id=",
           "Content-Type": "application/json"}


def convert(value):
    if "stringValue" in value:
        return value["stringValue"]
    if "integerValue" in value:
        return int(value["integerValue"])
    return None


def peer(port):
    start = time.perf_counter()
    connection = http.client.HTTPConnection("127.0.0.1", port)

    def pages(kind):
        cursor = None
        while True:
            query = {"kind": [{"name": kind}]}
            if cursor:
                query["startCursor"] = cursor
            connection.request("POST", "/v1/projects/proj:runQuery", json.dumps({"query": query}), HEADERS)
            batch = json.loads(connection.getresponse().read())["batch"]
            yield batch.get("entityResults", [])
            if batch.get("moreResults") != "NOT_FINISHED":
                return
            cursor = batch["endCursor"]

    kinds = [r["entity"]["key"]["path"][-1]["name"] for page in pages("__kind__") for r in page]
    entities = values = 0
    for kind in kinds:
        for page in pages(kind):
            for result in page:
                entities += 1
                properties = {k: convert(v) for k, v in result["entity"].get("properties", {}).items()}
                if properties.get("n") is not None:
                    values += 1
    return time.perf_counter() - start, entities, values


def main() -> None:
    binary = bench_binary("nilvo-datastore-bench")
    server = subprocess.Popen([sys.executable, str(SERVER)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    port = int(server.stdout.readline())
    try:
        print("entities  nilvo s  peer s  nilvo us/entity  ratio")
        for count in (25_000, 50_000, 100_000):
            scenario = {"entities": [], "batch": 300, "generate": {"kind": "Item", "entities": count}}
            server.stdin.write(json.dumps(scenario) + "\n")
            server.stdin.flush()
            assert server.stdout.readline().strip() == "ready"
            seconds, entities, values = subprocess.run(
                [str(binary), f"http://127.0.0.1:{port}"], check=True, capture_output=True, text=True).stdout.split()
            assert int(entities) == int(values) == count
            theirs, their_entities, _ = peer(port)
            assert their_entities == count
            ours = float(seconds)
            print(f"{count:>8}  {ours:7.3f}  {theirs:6.3f}  {ours * 1e6 / count:15.1f}  {ours / theirs:5.2f}")
    finally:
        server.stdin.close()
        server.wait()


if __name__ == "__main__":
    main()
