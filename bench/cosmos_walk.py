"""Cosmos DB listings against the fake service (nilvo-cosmos/tests/server):
one collection of 25,000 to 100,000 documents in pages of 1,000, every
document listed and one member of each read, by the optimised bench build and
by a Python peer signing the same requests with hmac and fetching them with
http.client over one connection. The time per document stays flat when the
listing is linear; the goal is at most the peer's time. Prints figures; never
run in CI.

    python3 bench/cosmos_walk.py
"""

from __future__ import annotations

import base64
import email.utils
import hashlib
import hmac
import http.client
import json
import pathlib
import subprocess
import sys
import time
from urllib.parse import quote

from bench_build import bench_binary

ROOT = pathlib.Path(__file__).resolve().parent.parent
SERVER = ROOT / "nilvo-cosmos" / "tests" / "server" / "cosmos_server.py"
KEY = b"fixture-key-of-the-account"


def headers(verb, resource_type, link, continuation=None):
    date = email.utils.formatdate(usegmt=True)
    to_sign = f"{verb.lower()}\n{resource_type}\n{link}\n{date.lower()}\n\n"
    sig = base64.b64encode(hmac.new(KEY, to_sign.encode(), hashlib.sha256).digest()).decode()
    out = {"authorization": quote("type=master&ver=1.0&sig=" + sig, safe="-._~"), "x-ms-date": date,
           "x-ms-version": "2018-12-31"}
    if continuation:
        out["x-ms-continuation"] = continuation
    return out


def peer(port):
    start = time.perf_counter()
    connection = http.client.HTTPConnection("127.0.0.1", port)
    connection.request("GET", "/dbs/shop/colls", headers=headers("GET", "colls", "dbs/shop"))
    json.loads(connection.getresponse().read())
    documents = values = 0
    continuation = None
    while True:
        connection.request("GET", "/dbs/shop/colls/big/docs",
                           headers=headers("GET", "docs", "dbs/shop/colls/big", continuation))
        response = connection.getresponse()
        page = json.loads(response.read())
        for document in page.get("Documents", []):
            documents += 1
            if document.get("n") is not None:
                values += 1
        continuation = response.getheader("x-ms-continuation")
        if not continuation:
            break
    return time.perf_counter() - start, documents, values


def main() -> None:
    binary = bench_binary("nilvo-cosmos-bench")
    server = subprocess.Popen([sys.executable, str(SERVER)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    port = int(server.stdout.readline())
    key = base64.b64encode(KEY).decode()
    try:
        print("documents  nilvo s  peer s  nilvo us/doc  ratio")
        for count in (25_000, 50_000, 100_000):
            scenario = {"page_size": 1000, "databases": {"shop": {}}, "generate": {"collection": "big", "documents": count}}
            server.stdin.write(json.dumps(scenario) + "\n")
            server.stdin.flush()
            assert server.stdout.readline().strip() == "ready"
            seconds, documents, values = subprocess.run(
                [str(binary), f"http://127.0.0.1:{port}", key], check=True, capture_output=True, text=True).stdout.split()
            assert int(documents) == int(values) == count
            theirs, their_documents, _ = peer(port)
            assert their_documents == count
            ours = float(seconds)
            print(f"{count:>9}  {ours:7.3f}  {theirs:6.3f}  {ours * 1e6 / count:12.1f}  {ours / theirs:5.2f}")
    finally:
        server.stdin.close()
        server.wait()


if __name__ == "__main__":
    main()
