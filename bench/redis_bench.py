"""The tests' loopback Redis server (nilvo-redis/tests/server/redis_server.py)
for the Redis benches: started, its port and password read, stopped when the
bench ends."""

from __future__ import annotations

import contextlib
import pathlib
import subprocess
import sys
from typing import Iterator

SERVER = pathlib.Path(__file__).resolve().parent.parent / "nilvo-redis" / "tests" / "server" / "redis_server.py"


class BenchServer:
    def __init__(self, process: subprocess.Popen):
        self.process = process
        self.port = int(process.stdout.readline() or 0)
        second = process.stdout.readline().split()
        if not self.port:
            raise RuntimeError("no Redis server: " + " ".join(second))
        self.password = second[-1]
        self.url = f"redis://:{self.password}@127.0.0.1:{self.port}"

    def ask(self, line: str) -> None:
        """One line run by redis-cli against the server."""
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        assert answer == "ready", answer


@contextlib.contextmanager
def redis_server() -> Iterator[BenchServer]:
    process = subprocess.Popen([sys.executable, str(SERVER)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        yield BenchServer(process)
    finally:
        process.stdin.close()
        process.wait()
