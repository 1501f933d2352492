"""The AGE source's walk over a label and every vertex's outgoing edges
against psycopg 3 running the same SQL texts and reading the same rows.

The source's server script (nilvo-age/tests/server/age_server.py: Debian's
PostgreSQL with the stand-in of the extension, a child of this process) gets a
database items{N}: a graph g of N vertices labelled Item (20,000 by default),
item i joined to item i+1 by a NEXT edge. Both sides, each in a fresh
process, connect, run the set-up batch and the label query, list the label
and read each vertex's outgoing edges: the source through `/Item/*->*`,
psycopg statement by statement with the simple query protocol. Prints the
medians of three runs at a tenth of N and at N.

    python3 bench/age_walk.py [vertices]

Runs the nilvo installed in the interpreter (the wheel). psycopg (PyPI
psycopg==3.3.9, over the system's libpq) goes into a venv of the bench's own,
build/bench/age-peer, made on the first run; nothing here asserts a speed.
"""

from __future__ import annotations

import pathlib
import subprocess
import sys

from timing import median_seconds

TOP = pathlib.Path(__file__).resolve().parents[1]
SERVER = TOP / "nilvo-age" / "tests" / "server" / "age_server.py"
PEER_VENV = TOP / "build" / "bench" / "age-peer"

OURS = """
import os, sys, nilvo
os.environ["NILVO_AGE_PASS"] = sys.argv[2]
d = nilvo.open(f"age://tester@127.0.0.1:{sys.argv[1]}/items{sys.argv[3]}/g")
print(len(d.nodes("/Item/*->*")))
"""

PEER = """
import sys, psycopg
conn = psycopg.connect(host="127.0.0.1", port=int(sys.argv[1]), user="tester", password=sys.argv[2],
                       dbname=f"items{sys.argv[3]}", autocommit=True)
raw = conn.pgconn
def rows(sql):
    raw.send_query(sql.encode())
    out = []
    while (result := raw.get_result()) is not None:
        for r in range(result.ntuples):
            out.append([result.get_value(r, c).decode() for c in range(result.nfields)])
    return out
rows("LOAD 'age'; SET search_path = ag_catalog, \\"$user\\", public;")
rows("SELECT name, kind FROM ag_catalog.ag_label WHERE graph = (SELECT graphid FROM ag_catalog.ag_graph "
     "WHERE name = E'g') AND name NOT LIKE E'\\\\\\\\_%' ORDER BY name")
vertices = rows("SELECT * FROM ag_catalog.cypher(E'g', $nilvo$MATCH (m:`Item`) RETURN m ORDER BY id(m)$nilvo$) AS (c0 agtype)")
edges = 0
for (cell,) in vertices:
    vid = cell[cell.index(":") + 1:cell.index(",")].strip()
    edges += len(rows("SELECT * FROM ag_catalog.cypher(E'g', $nilvo$MATCH (n)-[r]->(m) WHERE id(n) = " + vid +
                      " RETURN r, m ORDER BY id(r)$nilvo$) AS (c0 agtype, c1 agtype)"))
print(edges)
"""

SEED = ("SELECT ag_catalog.stub_graph('g', 1); SELECT ag_catalog.stub_label('g', 'Item', 'v');"
        " SELECT ag_catalog.stub_label('g', 'NEXT', 'e');"
        " INSERT INTO ag_catalog.stub_vertex SELECT 'g', i, 'Item', json_build_object('k', i) FROM generate_series(1, {n}) i;"
        " INSERT INTO ag_catalog.stub_edge SELECT 'g', 1000000 + i, 'NEXT', i, i + 1, '{{}}' FROM generate_series(1, {n} - 1) i;"
        " CREATE INDEX ON ag_catalog.stub_vertex (graph, id); CREATE INDEX ON ag_catalog.stub_edge (graph, start_id);"
        " CREATE INDEX ON ag_catalog.stub_edge (graph, end_id); ANALYZE;")


def peer_python() -> str:
    python = PEER_VENV / "bin" / "python"
    if not python.exists():
        subprocess.run([sys.executable, "-m", "venv", str(PEER_VENV)], check=True)
        subprocess.run([str(python), "-m", "pip", "install", "-q", "psycopg==3.3.9"], check=True)
    return str(python)


def main() -> None:
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 20_000
    peer = peer_python()
    server = subprocess.Popen([sys.executable, str(SERVER)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    port = server.stdout.readline().strip()
    password = server.stdout.readline().strip()
    if port == "0":
        sys.exit(f"no server: {password}")

    def command(line: str) -> None:
        server.stdin.write(line + "\n")
        server.stdin.flush()
        answer = server.stdout.readline().strip()
        if answer != "ready":
            sys.exit(answer)

    try:
        for n in (count // 10, count):
            command(f"agedb items{n}")
            command(f"sql items{n} " + SEED.format(n=n))
            ours = median_seconds([sys.executable, "-c", OURS, port, password, str(n)])
            theirs = median_seconds([peer, "-c", PEER, port, password, str(n)])
            print(f"{n:>7} vertices  nilvo {ours:7.3f} s ({ours / n * 1e6:6.2f} us/vertex)  "
                  f"psycopg {theirs:7.3f} s  ratio {ours / theirs:.2f}x")
    finally:
        server.stdin.close()
        server.wait(timeout=60)


if __name__ == "__main__":
    main()
