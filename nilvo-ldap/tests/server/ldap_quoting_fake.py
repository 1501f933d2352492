"""An LDAP server on 127.0.0.1 that refuses every simple bind with
invalidCredentials and a diagnostic message quoting the password it was sent,
as a careless server might, for the client's masking of what servers write
back. It prints its port on the first line and "fake" on the second, and
serves until standard input closes.
"""

from __future__ import annotations

import pathlib
import socket
import sys
import threading

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
from loopback_server import answer, serve  # noqa: E402


def read_tlv(data: bytes, at: int) -> tuple[int, bytes, int]:
    """(tag, value, the offset after it) of the BER element at `at`."""
    tag = data[at]
    length = data[at + 1]
    at += 2
    if length & 0x80:
        count = length & 0x7F
        length = int.from_bytes(data[at:at + count], "big")
        at += count
    return tag, data[at:at + length], at + length


def ber(tag: int, value: bytes) -> bytes:
    if len(value) < 0x80:
        return bytes([tag, len(value)]) + value
    size = len(value).to_bytes((len(value).bit_length() + 7) // 8, "big")
    return bytes([tag, 0x80 | len(size)]) + size + value


def refusal(request: bytes) -> bytes:
    _, message, _ = read_tlv(request, 0)
    _, message_id, at = read_tlv(message, 0)
    _, bind, _ = read_tlv(message, at)
    _, _, at = read_tlv(bind, 0)   # version
    _, _, at = read_tlv(bind, at)  # name
    _, password, _ = read_tlv(bind, at)
    diagnostic = b"invalid credentials: password '" + password + b"' refused"
    result = ber(0x0A, b"\x31") + ber(0x04, b"") + ber(0x04, diagnostic)
    return ber(0x30, ber(0x02, message_id) + ber(0x61, result))


class Fake:
    def __init__(self) -> None:
        self.listener = socket.socket()
        self.port = 0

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
            threading.Thread(target=self.answer, args=(connection,), daemon=True).start()

    def answer(self, connection: socket.socket) -> None:
        with connection:
            try:
                request = connection.recv(65536)
                if request:
                    connection.sendall(refusal(request))
                connection.recv(65536)  # the unbind, or the close
            except (OSError, IndexError):
                pass

    def stop(self) -> None:
        self.listener.close()


def main() -> int:
    return serve(Fake(), lambda: "fake", lambda line: answer("ready"))


if __name__ == "__main__":
    sys.exit(main())
