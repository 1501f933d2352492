"""Whole-process timing shared by the Python benchmarks."""

from __future__ import annotations

import statistics
import subprocess
import time


def median_seconds(command: list[str], feed: bytes | None = None, env: dict | None = None, runs: int = 3) -> float:
    """The median wall time of `runs` fresh runs of the command, fed `feed`
    on standard input; a failing run stops the benchmark with its error."""
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        done = subprocess.run(command, input=feed, capture_output=True, env=env)
        times.append(time.perf_counter() - start)
        if done.returncode != 0:
            raise SystemExit(done.stderr.decode(errors="replace"))
    return statistics.median(times)


def best_seconds(run, runs: int = 3) -> float:
    """The least wall time of `runs` calls of `run` in this process."""
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        run()
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    return best
