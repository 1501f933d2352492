"""A hostile LDAP server on 127.0.0.1 for the LDAP client's bounds: every
connection's first request is answered with the header of a message of
512 MiB and nothing more, the connection kept open. It prints its port on the
first line and "fake" on the second, and serves until standard input closes.
"""

from __future__ import annotations

import pathlib
import socket
import sys
import threading

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
from loopback_server import answer, serve  # noqa: E402

# SEQUENCE, a four-byte length of 0x20000000: past the client's cap.
HUGE_HEADER = b"\x30\x84\x20\x00\x00\x00\x02\x01\x01"


class Fake:
    def __init__(self) -> None:
        self.listener = socket.socket()
        self.port = 0
        self.held: list[socket.socket] = []

    def start(self) -> str | None:
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen()
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.accept, daemon=True).start()
        return None

    def accept(self) -> None:
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.held.append(connection)
            try:
                connection.recv(65536)
                connection.sendall(HUGE_HEADER)
            except OSError:
                pass

    def stop(self) -> None:
        self.listener.close()
        for connection in self.held:
            connection.close()


def main() -> int:
    return serve(Fake(), lambda: "fake", lambda line: answer("ready"))


if __name__ == "__main__":
    sys.exit(main())
