"""The Memgraph source's listing of one label against the official Neo4j
Python driver pulling the same records over Bolt from the same server, at
10,000 and 100,000 records (or the sizes given).

The source's loopback Bolt fake (nilvo-memgraph/tests/server/bolt_fake.py, a
child of this process) serves the database n{N}: N nodes labelled N with
mixed values (text, integer, float, boolean, a list and a date). The source
lists `/N/*` in a fresh process; the driver runs the same statement in a
fresh process and turns every node's properties into Python values. Prints
medians of three runs of each.

    python3 bench/memgraph_walk.py [small large]

Runs the nilvo installed in the interpreter (the wheel) and the neo4j package
(PyPI, neo4j==6.4.1); nothing here asserts a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import pathlib
import subprocess
import sys

from timing import median_seconds

FAKE = pathlib.Path(__file__).resolve().parents[1] / "nilvo-memgraph" / "tests" / "server" / "bolt_fake.py"

OURS = """
import sys, nilvo
d = nilvo.open(f"memgraph://u:p@127.0.0.1:{sys.argv[1]}?key=name&db=n{sys.argv[2]}")
print(len(d.values("/N/*::d")))
"""

DRIVER = """
import sys, neo4j
with neo4j.GraphDatabase.driver(f"bolt://127.0.0.1:{sys.argv[1]}", auth=("u", "p")) as driver:
    with driver.session(database=f"n{sys.argv[2]}") as session:
        rows = [dict(r["m"]) for r in session.run("MATCH (m:`N`) RETURN m ORDER BY m.`name`")]
print(len(rows))
"""


def main() -> None:
    sizes = [int(n) for n in sys.argv[1:3]] or [10_000, 100_000]
    fake = subprocess.Popen([sys.executable, str(FAKE)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    port = fake.stdout.readline().strip()
    fake.stdout.readline()
    try:
        for n in sizes:
            ours = median_seconds([sys.executable, "-c", OURS, port, str(n)])
            theirs = median_seconds([sys.executable, "-c", DRIVER, port, str(n)])
            print(f"{n:>7} records  nilvo {ours:7.3f} s ({ours / n * 1e6:6.2f} us/record)  "
                  f"neo4j driver {theirs:7.3f} s ({theirs / n * 1e6:6.2f} us/record)")
    finally:
        fake.stdin.close()
        fake.wait(timeout=60)


if __name__ == "__main__":
    main()
