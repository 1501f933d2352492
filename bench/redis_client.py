"""The Redis client against the tests' loopback server (nilvo-redis/tests/server),
beside redis-py: 100,000 GETs and 1,000 HGETALLs of a 1,000-field hash, one
command at a time over one connection, at two sizes so linearity shows.
Prints seconds per command; never run in CI. redis-py comes into the venv by
`bash scripts/venv.sh redis`.

    .venv/bin/python bench/redis_client.py
"""

from __future__ import annotations

import subprocess
import time

import redis

from bench_build import bench_binary
from redis_bench import redis_server


def main() -> None:
    binary = bench_binary("nilvo-redis-bench")
    with redis_server() as server:
        server.ask('SET bench:s "' + "v" * 100 + '"')
        server.ask("HSET bench:h " + " ".join(f"field{i} value{i}" for i in range(1000)))
        py = redis.Redis(host="127.0.0.1", port=server.port, password=server.password)
        print("commands (GET, HGETALL)  nilvo GET us  redis-py GET us  nilvo HGETALL us  redis-py HGETALL us")
        for gets, hgetalls in ((50_000, 500), (100_000, 1_000)):
            got, hgot, _ = subprocess.run([str(binary), server.url, str(gets), str(hgetalls)], check=True,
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


if __name__ == "__main__":
    main()
