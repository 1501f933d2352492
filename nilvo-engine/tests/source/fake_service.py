"""What the tests' fake HTTP services share (the child side of FakeService in
fake_service.hpp): a threading server on 127.0.0.1 whose port is the first
line printed, then one command per line of standard input, each answered on
one line: "log" prints the requests seen since the last "log" as one JSON
list; any other line is a JSON scenario, put in force and answered "ready"
("bad scenario: …" when it is no JSON). Ends when standard input closes.

A script imports it after putting this folder on its path:

    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
"""

from __future__ import annotations

import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from typing import Callable


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that goes away with its connection open is no fault.
        if not isinstance(sys.exc_info()[1], (ConnectionResetError, BrokenPipeError)):
            super().handle_error(request, client_address)


class Log:
    """The requests seen, appended from the handler threads."""

    def __init__(self):
        self.lock = threading.Lock()
        self.entries = []

    def add(self, entry) -> None:
        with self.lock:
            self.entries.append(entry)

    def take(self) -> list:
        with self.lock:
            entries, self.entries = self.entries, []
        return entries


def serve(handler: type[BaseHTTPRequestHandler], log: Log, set_scenario: Callable[[dict], None],
          initial: dict | None = None) -> None:
    """Serves until standard input closes, `initial` in force before the first request."""
    if initial is not None:
        set_scenario(initial)
    server = Server(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    for line in sys.stdin:
        line = line.strip()
        if line == "log":
            print(json.dumps(log.take()), flush=True)
            continue
        try:
            scenario = json.loads(line)
        except ValueError as error:
            print(f"bad scenario: {error}", flush=True)
            continue
        set_scenario(scenario)
        log.take()
        print("ready", flush=True)
    server.shutdown()
