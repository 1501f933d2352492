"""A SPARQL class walk against Oxigraph (the SPARQL source's test server,
nilvo-sparql/tests/server/sparql_server.py, loaded with a generated graph),
beside SPARQLWrapper sending the same queries: one class of 5,000 and of
10,000 members, listed, then every member's triples read ("/Member/*::name"
through the optimised bench build; the members query, then one triples
query per member for SPARQLWrapper). Goal at most 1.0x its time, time per
member flat as members grow. Prints the best of three runs; never run in CI.
SPARQLWrapper and oxigraph come into the venv by
`bash scripts/venv.sh sparqlwrapper oxigraph`.

    .venv/bin/python bench/sparql_walk.py
"""

from __future__ import annotations

import pathlib
import subprocess
import sys
import tempfile
import time

from SPARQLWrapper import JSON, POST, SPARQLWrapper

from bench_build import bench_binary

SERVER = pathlib.Path(__file__).resolve().parent.parent / "nilvo-sparql" / "tests" / "server" / "sparql_server.py"
RUNS = 3
EX = "http://example.org/bench#"


def graph(members: int) -> str:
    lines = ["@prefix ex: <http://example.org/bench#> .", "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> ."]
    for i in range(members):
        lines.append(f'ex:m{i} a ex:Member ; ex:name "n{i}" ; ex:age "{i}"^^xsd:integer ; ex:next ex:m{i + 1} .')
    return "\n".join(lines) + "\n"


def peer_walk(endpoint: str, members: int) -> int:
    client = SPARQLWrapper(endpoint)
    client.setMethod(POST)
    client.setReturnFormat(JSON)
    client.setQuery(f"SELECT ?s WHERE {{ ?s a <{EX}Member> }} ORDER BY ?s LIMIT {members + 1}")
    listed = [row["s"]["value"] for row in client.queryAndConvert()["results"]["bindings"]]
    names = 0
    for member in listed:
        client.setQuery(f"SELECT ?p ?o WHERE {{ <{member}> ?p ?o }} ORDER BY ?p LIMIT {members + 1}")
        rows = client.queryAndConvert()["results"]["bindings"]
        names += sum(1 for row in rows if row["p"]["value"] == EX + "name")
    return names


def main() -> None:
    binary = bench_binary("nilvo-open-query-bench")
    print("members  nilvo open s  nilvo walk s  SPARQLWrapper s  ratio  nilvo us/member")
    for members in (5_000, 10_000):
        with tempfile.NamedTemporaryFile("w", suffix=".ttl", delete=False) as data:
            data.write(graph(members))
        server = subprocess.Popen([sys.executable, str(SERVER), data.name], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        try:
            port = int(server.stdout.readline() or 0)
            path = server.stdout.readline().strip()
            assert port, path
            endpoint = f"http://127.0.0.1:{port}{path}"
            best = None
            for _ in range(RUNS):
                opened, walked, lines, _ = subprocess.run(
                    [str(binary), f"sparql:{endpoint}#limit={members + 1}", "/Member/*::name"], check=True,
                    capture_output=True, text=True).stdout.split()
                assert int(lines) == members, lines
                run = (float(opened), float(walked))
                best = run if best is None or sum(run) < sum(best) else best
            peer = None
            for _ in range(RUNS):
                start = time.perf_counter()
                assert peer_walk(endpoint, members) == members
                took = time.perf_counter() - start
                peer = took if peer is None else min(peer, took)
            total = best[0] + best[1]
            print(f"{members:>7}  {best[0]:12.3f}  {best[1]:12.3f}  {peer:15.3f}  {total / peer:5.2f}"
                  f"  {total * 1e6 / members:15.1f}")
        finally:
            server.stdin.close()
            server.wait()
            pathlib.Path(data.name).unlink()


if __name__ == "__main__":
    main()
