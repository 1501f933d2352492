"""A loopback server script run as a child of the tests, the pytest side of
nilvo-engine/tests/source/loopback_child.hpp: the script, run by this Python,
prints its port on its first line ("0" when no server runs) and serves until
its standard input closes. The scripts built on loopback_server.py print one
more line (what the server announces, or why none runs) and answer each
command line with one line."""

from __future__ import annotations

import contextlib
import pathlib
import subprocess
import sys
from collections.abc import Iterator

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]


class LoopbackServer:
    def __init__(self, script: str | pathlib.Path, top: pathlib.Path = REPOSITORY):
        """`script` is a path from `top`, the repository's top unless given."""
        self.script = str(script)
        self.process = subprocess.Popen([sys.executable, str(top / script)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        first = self.process.stdout.readline().strip()
        self.port = int(first) if first.isdigit() else 0
        self._second: str | None = None

    def second_line(self) -> str:
        """The script's second line, read on first need (a script that prints
        only its port would never send one); empty when the script ended."""
        if self._second is None:
            self._second = self.process.stdout.readline().strip()
        return self._second

    def command(self, line: str) -> str:
        """One command line to the script; its answer line."""
        self.second_line()
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip()

    def stop(self) -> None:
        self.process.stdin.close()
        self.process.wait(timeout=60)
        self.process.stdout.close()


@contextlib.contextmanager
def running(server: LoopbackServer) -> Iterator[LoopbackServer]:
    """The server for the block, stopped after it; a script that runs no
    server fails the block with the reason it printed."""
    try:
        assert server.port > 0, f"no test server: {server.second_line()}"
        yield server
    finally:
        server.stop()
