"""Redis opens against the tests' loopback server (nilvo-redis/tests/server),
beside redis-py. The open: databases of 100,000 and 1,000,000 string keys
named user:{n}:name, opened by the optimised bench build (one SCAN per
1000-key page, then the key tree), against redis-py's scan_iter(count=1000)
over the same keys; goal at most 1.2x, time per key flat as keys grow. The
walk: "//*" over 10,000 hashes of two fields (each hash's fields read on
first need), against scan_iter(count=1000) and one HGETALL per key; goal at
most 1.0x. Prints the best of three runs and nilvo's peak resident set; never
run in CI. redis-py comes into the venv by `bash scripts/venv.sh redis`.

    .venv/bin/python bench/redis_open.py
"""

from __future__ import annotations

import subprocess
import time

import redis

from bench_build import bench_binary
from redis_bench import redis_server

RUNS = 3

# Seeds keys FIRST to LAST in a server-side loop, far faster than one command
# each; in steps, since a script that runs long makes the server refuse the rest.
SEED_NAMES = "for i = tonumber(ARGV[1]), tonumber(ARGV[2]) do redis.call('SET', 'user:' .. i .. ':name', 'n' .. i) end"
SEED_HASHES = "for i = tonumber(ARGV[1]), tonumber(ARGV[2]) do redis.call('HSET', 'user:' .. i, 'name', 'n' .. i, 'age', i) end"
STEP = 50_000


def seed(py: redis.Redis, script: str, keys: int) -> None:
    py.flushdb()
    for first in range(1, keys + 1, STEP):
        py.eval(script, 0, first, min(keys, first + STEP - 1))
    assert py.dbsize() == keys


def nilvo_run(binary, url: str, query: str) -> tuple[float, float, int, float]:
    """The best open and query seconds of RUNS runs, the line count and the peak MiB."""
    best = None
    for _ in range(RUNS):
        opened, queried, lines, mib = subprocess.run([str(binary), url, query], check=True, capture_output=True,
                                                     text=True).stdout.split()
        run = (float(opened), float(queried), int(lines), float(mib))
        best = run if best is None or run[0] + run[1] < best[0] + best[1] else best
    return best


def best_seconds(work) -> float:
    best = None
    for _ in range(RUNS):
        start = time.perf_counter()
        work()
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    return best


def main() -> None:
    binary = bench_binary("nilvo-open-query-bench")
    with redis_server() as server:
        py = redis.Redis(host="127.0.0.1", port=server.port, password=server.password, db=1)
        print("open: keys  nilvo s  redis-py scan s  ratio  nilvo us/key  peak MiB")
        for keys in (100_000, 1_000_000):
            seed(py, SEED_NAMES, keys)
            opened, _, lines, mib = nilvo_run(binary, server.url + "/1", "/user")
            assert lines == 1
            scanned = best_seconds(lambda: sum(1 for _ in py.scan_iter(count=1000)))
            print(f"{keys:>10}  {opened:7.3f}  {scanned:15.3f}  {opened / scanned:5.2f}  {opened * 1e6 / keys:12.2f}"
                  f"  {mib:8.1f}")
        hashes = 10_000
        seed(py, SEED_HASHES, hashes)
        opened, walked, lines, _ = nilvo_run(binary, server.url + "/1", "//*")
        assert lines == 1 + 3 * hashes, lines  # user, each hash and its two fields

        def scan_and_read():
            for key in py.scan_iter(count=1000):
                py.hgetall(key)

        read = best_seconds(scan_and_read)
        print("walk: hashes  nilvo open s  nilvo //* s  redis-py scan+HGETALL s  ratio")
        print(f"{hashes:>12}  {opened:12.3f}  {walked:11.3f}  {read:23.3f}  {(opened + walked) / read:5.2f}")


if __name__ == "__main__":
    main()
