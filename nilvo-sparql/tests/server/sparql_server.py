"""A throwaway SPARQL 1.1 server on 127.0.0.1 for the tests of the SPARQL
source: Oxigraph (the PyPI package oxigraph, in .venv by scripts/venv.sh)
with a new store in a temporary directory, loaded from graph.ttl beside this
script (or the Turtle file given as the argument) and served read-only on a
free port. Prints the port on the first line
and the query endpoint's path on the second (when none could be started: "0",
then the reason); each later line of standard input is answered "ready".
When standard input closes the server is stopped and the directory removed.
"""

from __future__ import annotations

import pathlib
import socket
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
from loopback_server import ChildServer, answer, free_port, serve  # noqa: E402

GRAPH = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).with_name("graph.ttl")
OXIGRAPH = pathlib.Path(sys.executable).with_name("oxigraph")


class Server(ChildServer):
    def __init__(self) -> None:
        super().__init__("nilvo-sparql-")

    def start(self) -> str | None:
        if not OXIGRAPH.exists():
            return f"{OXIGRAPH} is missing: bash scripts/venv.sh oxigraph"
        store = self.path("store")
        loaded = subprocess.run([str(OXIGRAPH), "load", "--location", store, "--file", str(GRAPH)],
                                capture_output=True, text=True)
        if loaded.returncode != 0:
            return "oxigraph load: " + (loaded.stderr or loaded.stdout).strip().replace("\n", " ")
        for _ in range(8):  # another test may take the port between the probe and the start
            self.port = free_port()
            self.process = subprocess.Popen(
                [str(OXIGRAPH), "serve-read-only", "--location", store, "--bind", f"127.0.0.1:{self.port}"],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(200):
                if self.process.poll() is not None:
                    break
                try:
                    with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                        return None
                except OSError:
                    time.sleep(0.05)
            self.stop_process()
        return "oxigraph serve did not start"


def main() -> int:
    server = Server()
    return serve(server, lambda: "/query", lambda line: answer("ready"))


if __name__ == "__main__":
    sys.exit(main())
