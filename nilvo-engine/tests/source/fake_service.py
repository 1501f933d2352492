"""What the tests' fake HTTP services share (the child side of FakeService in
fake_service.hpp): a threading server on 127.0.0.1 whose port is the first
line printed, then one command per line of standard input, each answered on
one line: "log" prints the requests seen since the last "log" as one JSON
list; any other line is a JSON scenario, put in force and answered "ready"
("bad scenario: …" when it is no JSON). Ends when standard input closes.
The request log is loopback_server's FakeRecord, its command loop the same.

A script imports it after putting this folder on its path:

    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
"""

from __future__ import annotations

import json
from http.server import BaseHTTPRequestHandler
from typing import Callable

from loopback_server import FakeRecord, HttpFake, answer, answer_commands

# The request log of a fake: add() from the handler threads, take() for "log".
Log = FakeRecord


def serve(handler: type[BaseHTTPRequestHandler], log: Log, set_scenario: Callable[[dict], None],
          initial: dict | None = None) -> None:
    """Serves until standard input closes, `initial` in force before the first request."""
    if initial is not None:
        set_scenario(initial)
    server = HttpFake(handler)
    server.start()
    answer(str(server.port))

    def scenario(line: str) -> str:
        try:
            chosen = json.loads(line)
        except ValueError as error:
            return f"bad scenario: {error}"
        set_scenario(chosen)
        log.take()
        return "ready"

    answer_commands(log, otherwise=scenario)
    server.stop()
