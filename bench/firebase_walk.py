"""Firebase walks against the fake service (nilvo-firebase/tests/server):
2,500 to 10,000 records of 10 members (up to 100,000 nodes), every node read
by one shallow GET, by the optimised bench build and by a Python peer making
the same shallow GETs with http.client over one connection. The time per node
stays flat when the walk is linear; the goal is at most the peer's time.
Prints figures; never run in CI.

    python3 bench/firebase_walk.py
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
SERVER = ROOT / "nilvo-firebase" / "tests" / "server" / "firebase_server.py"


def peer(port):
    start = time.perf_counter()
    connection = http.client.HTTPConnection("127.0.0.1", port)

    def shallow(path):
        connection.request("GET", f"/{path}.json?shallow=true")
        return json.loads(connection.getresponse().read())

    records = values = 0
    for record in shallow("shop/gen"):
        records += 1
        for member in shallow(f"shop/gen/{record}"):
            if shallow(f"shop/gen/{record}/{member}") is not None:
                values += 1
    return time.perf_counter() - start, records, values


def main() -> None:
    binary = bench_binary("nilvo-firebase-bench")
    server = subprocess.Popen([sys.executable, str(SERVER)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    port = int(server.stdout.readline())
    try:
        print("nodes    nilvo s  peer s  nilvo us/node  ratio")
        for records in (2_500, 5_000, 10_000):
            scenario = {"tree": {}, "generate": {"records": records, "members": 10}}
            server.stdin.write(json.dumps(scenario) + "\n")
            server.stdin.flush()
            assert server.stdout.readline().strip() == "ready"
            seconds, got, values = subprocess.run(
                [str(binary), f"127.0.0.1:{port}"], check=True, capture_output=True, text=True).stdout.split()
            assert int(got) == records and int(values) == 10 * records
            theirs, _, their_values = peer(port)
            assert their_values == 10 * records
            nodes = 11 * records
            ours = float(seconds)
            print(f"{nodes:>7}  {ours:7.3f}  {theirs:6.3f}  {ours * 1e6 / nodes:13.1f}  {ours / theirs:5.2f}")
    finally:
        server.stdin.close()
        server.wait()


if __name__ == "__main__":
    main()
