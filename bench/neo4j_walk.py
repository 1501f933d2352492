"""The Neo4j source's walk over a label and its relationships, its cost per
node from 1,000 to 10,000 nodes, and its JSON handling against Python's
json.loads over the same response bodies.

The source's loopback fake (nilvo-neo4j/tests/server/neo4j_http_fake.py, a
child of this process) serves the database n{N}: N nodes labelled N, node i
related to node i+1 for even i. The source walks `/N/*->*` in a fresh process
(the hop's prefetch sends one statement per 500 nodes); the same statements'
bodies are fetched once here and parsed with json.loads for the comparison.
Prints medians of three runs at 1,000 and at 10,000 nodes (or the sizes
given).

    python3 bench/neo4j_walk.py [small large]

Runs the nilvo installed in the interpreter (the wheel); nothing here asserts
a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import base64
import http.client
import json
import pathlib
import subprocess
import sys
import time

from timing import median_seconds

FAKE = pathlib.Path(__file__).resolve().parents[1] / "nilvo-neo4j" / "tests" / "server" / "neo4j_http_fake.py"
COLUMNS = "elementId(m), labels(m), properties(m)"

OURS = """
import sys, nilvo
d = nilvo.open(f"neo4j://u:p@127.0.0.1:{sys.argv[1]}/n{sys.argv[2]}")
print(len(d.nodes("/N/*->*")))
"""


def bodies(port: str, count: int) -> list[bytes]:
    """The listing's and the prefetch batches' response bodies."""
    connection = http.client.HTTPConnection("127.0.0.1", int(port))
    auth = "Basic " + base64.b64encode(b"u:p").decode()

    def post(statement: str, parameters: dict) -> bytes:
        body = json.dumps({"statements": [{"statement": statement, "parameters": parameters}]})
        connection.request("POST", f"/db/n{count}/tx/commit", body=body,
                           headers={"Authorization": auth, "Content-Type": "application/json"})
        return connection.getresponse().read()

    listing = post(f"MATCH (m:`N`) RETURN {COLUMNS} ORDER BY id(m)", {})
    ids = [row["row"][0] for row in json.loads(listing)["results"][0]["data"]]
    out = [listing]
    for start in range(0, len(ids), 500):
        out.append(post("MATCH (n) WHERE elementId(n) IN $eids MATCH (n)-[r]->(m) RETURN elementId(n), type(r), "
                        f"properties(r), {COLUMNS} ORDER BY elementId(n), type(r), id(m)",
                        {"eids": ids[start:start + 500]}))
    return out


def main() -> None:
    sizes = [int(n) for n in sys.argv[1:3]] or [1_000, 10_000]
    fake = subprocess.Popen([sys.executable, str(FAKE)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    port = fake.stdout.readline().strip()
    fake.stdout.readline()
    try:
        for n in sizes:
            walk = median_seconds([sys.executable, "-c", OURS, port, str(n)])
            texts = bodies(port, n)
            start = time.perf_counter()
            for text in texts:
                json.loads(text)
            parse = time.perf_counter() - start
            print(f"{n:>7} nodes  nilvo walk {walk:7.3f} s ({walk / n * 1e6:7.2f} us/node)  "
                  f"json.loads of the {len(texts)} bodies {parse:7.4f} s")
    finally:
        fake.stdin.close()
        fake.wait(timeout=60)


if __name__ == "__main__":
    main()
