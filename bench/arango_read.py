"""The ArangoDB source's collection read against python-arango's cursor.

The source's loopback fake (nilvo-arangodb/tests/server/arango_server.py, a
child of this process) serves the database n{N}: one collection, items, of N
documents (100,000 by default). Both sides list the collection through one
AQL cursor of batch size 1000 and read one field of every document, each in
a fresh process: the source through `/items/*::n`, python-arango through
`db.aql.execute(...)` iterated to its end. Prints the medians of three runs
at a tenth of N and at N, so the time per document shows the growth.

    python3 bench/arango_read.py [documents]

Runs the nilvo installed in the interpreter (the wheel) and needs
python-arango (8.3.7); nothing here asserts a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import pathlib
import subprocess
import sys

from timing import median_seconds

FAKE = pathlib.Path(__file__).resolve().parents[1] / "nilvo-arangodb" / "tests" / "server" / "arango_server.py"

OURS = """
import sys, nilvo
d = nilvo.open(f"arango://reader:pw@127.0.0.1:{sys.argv[1]}/n{sys.argv[2]}")
print(len(d.values("/items/*::n")))
"""

PEER = """
import sys
from arango import ArangoClient
db = ArangoClient(hosts=f"http://127.0.0.1:{sys.argv[1]}").db(f"n{sys.argv[2]}", username="reader", password="pw")
cursor = db.aql.execute("FOR d IN @@c SORT d._key RETURN d", bind_vars={"@c": "items"}, batch_size=1000)
print(len([doc["n"] for doc in cursor]))
"""


def main() -> None:
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    fake = subprocess.Popen([sys.executable, str(FAKE)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    port = fake.stdout.readline().strip()
    fake.stdout.readline()
    try:
        for n in (count // 10, count):
            ours = median_seconds([sys.executable, "-c", OURS, port, str(n)])
            peer = median_seconds([sys.executable, "-c", PEER, port, str(n)])
            print(f"{n:>8} documents  nilvo {ours:7.3f} s ({ours / n * 1e6:6.2f} us/doc)  "
                  f"python-arango {peer:7.3f} s  ratio {ours / peer:.2f}x")
    finally:
        fake.stdin.close()
        fake.wait(timeout=60)


if __name__ == "__main__":
    main()
