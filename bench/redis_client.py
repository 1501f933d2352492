"""The Redis client against the tests' loopback server (nilvo-redis/tests/server),
beside redis-py: 100,000 GETs and 1,000 HGETALLs of a 1,000-field hash, one
command at a time over one connection, at two sizes so linearity shows.
Prints seconds per command; never run in CI. redis-py comes into the venv by
`bash scripts/venv.sh redis`.

    .venv/bin/python bench/redis_client.py
"""

from __future__ import annotations

import pathlib
import subprocess
import sys
import time

import redis

from bench_build import bench_binary

ROOT = pathlib.Path(__file__).resolve().parent.parent
SERVER = ROOT / "nilvo-redis" / "tests" / "server" / "redis_server.py"



def ask(server: subprocess.Popen, line: str) -> None:
    server.stdin.write(line + "\n")
    server.stdin.flush()
    answer = server.stdout.readline().strip()
    assert answer == "ready", answer


def main() -> None:
    binary = bench_binary("nilvo-redis-bench")
    server = subprocess.Popen([sys.executable, str(SERVER)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    port = int(server.stdout.readline())
    _, _, password = server.stdout.readline().split()
    try:
        ask(server, 'SET bench:s "' + "v" * 100 + '"')
        ask(server, "HSET bench:h " + " ".join(f"field{i} value{i}" for i in range(1000)))
        url = f"redis://:{password}@127.0.0.1:{port}"
        py = redis.Redis(host="127.0.0.1", port=port, password=password)
        print("commands (GET, HGETALL)  nilvo GET us  redis-py GET us  nilvo HGETALL us  redis-py HGETALL us")
        for gets, hgetalls in ((50_000, 500), (100_000, 1_000)):
            got, hgot, _ = subprocess.run([str(binary), url, str(gets), str(hgetalls)], check=True,
                                          capture_output=True, text=True).stdout.split()
            start = time.perf_counter()
            for _ in range(gets):
                py.get("bench:s")
            py_get = time.perf_counter() - start
            start = time.perf_counter()
            for _ in range(hgetalls):
                py.hgetall("bench:h")
            py_hgetall = time.perf_counter() - start
            print(f"{gets:>9} {hgetalls:>6}  {float(got) * 1e6 / gets:12.2f}  {py_get * 1e6 / gets:15.2f}"
                  f"  {float(hgot) * 1e6 / hgetalls:16.1f}  {py_hgetall * 1e6 / hgetalls:19.1f}")
    finally:
        server.stdin.close()
        server.wait()


if __name__ == "__main__":
    main()
