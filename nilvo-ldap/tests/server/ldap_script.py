"""An LDAP server on 127.0.0.1 that answers as the test tells it, for the
client's handling of servers that misbehave. Binds succeed; a search of the
base entry answers that entry; what a one-level listing gets is the mode, read
as one line of standard input ("ok" answered) and taken by each new connection:

  huge       not a listing: the connection's first request, whatever it is,
             gets the header of a message of 512 MiB and nothing more

  malformed  the first listing on a connection gets an entry whose operation is
             cut short and a message without an id; later ones one child
  silent     listings are never answered
  endless    a listing gets entries and never its end
  deep       a listing under any DN gets one child, "cn=a," before that DN

"stats" answers {"connections": n, "searches": n, "abandons": n, "ended": n} as
one line; "ended" counts the connections whose conversation is over (the
client's end read, or its connection gone), after which nothing more of that
connection is counted.
It prints its port on the first line and "ready" on the second, and serves
until standard input closes.
"""

from __future__ import annotations

import json
import pathlib
import socket
import sys
import threading

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
from loopback_server import answer, serve  # noqa: E402


# SEQUENCE, a four-byte length of 0x20000000: past the client's cap.
HUGE_HEADER = b"\x30\x84\x20\x00\x00\x00\x02\x01\x01"


def length(n: int) -> bytes:
    if n < 0x80:
        return bytes([n])
    body = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(body)]) + body


def tlv(tag: int, body: bytes) -> bytes:
    return bytes([tag]) + length(len(body)) + body


def integer(n: int, tag: int = 0x02) -> bytes:
    return tlv(tag, n.to_bytes(max(1, (n.bit_length() + 8) // 8), "big"))


def octets(text: str) -> bytes:
    return tlv(0x04, text.encode())


def message(message_id: int, op: bytes) -> bytes:
    return tlv(0x30, integer(message_id) + op)


def result(tag: int) -> bytes:
    return tlv(tag, integer(0, 0x0A) + octets("") + octets(""))


def entry(dn: str) -> bytes:
    rdn = dn.split(",", 1)[0]
    name, _, value = rdn.partition("=")
    attributes = tlv(0x30, octets("objectClass") + tlv(0x31, octets("top"))) + \
        tlv(0x30, octets(name) + tlv(0x31, octets(value)))
    return tlv(0x64, octets(dn) + tlv(0x30, attributes))


def read_element(data: bytes, at: int) -> tuple[int, bytes, int] | None:
    """(tag, body, next position), or None when the buffer holds less."""
    if at + 2 > len(data):
        return None
    tag, first = data[at], data[at + 1]
    at += 2
    if first & 0x80:
        count = first & 0x7F
        if at + count > len(data):
            return None
        size = int.from_bytes(data[at:at + count], "big")
        at += count
    else:
        size = first
    if at + size > len(data):
        return None
    return tag, data[at:at + size], at + size


class Fake:
    def __init__(self) -> None:
        self.listener = socket.socket()
        self.port = 0
        self.mode = "malformed"
        self.lock = threading.Lock()
        self.counts = {"connections": 0, "searches": 0, "abandons": 0, "ended": 0}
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
            with self.lock:
                self.counts["connections"] += 1
                self.held.append(connection)
                mode = self.mode
            threading.Thread(target=self.converse, args=(connection, mode), daemon=True).start()

    def count(self, name: str) -> None:
        with self.lock:
            self.counts[name] += 1

    def converse(self, connection: socket.socket, mode: str) -> None:
        try:
            self.answer(connection, mode)
        finally:
            self.count("ended")

    def answer(self, connection: socket.socket, mode: str) -> None:
        mode, _, variant = mode.partition(":")
        held = b""
        listings = 0
        try:
            if mode == "huge":
                connection.recv(65536)
                connection.sendall(HUGE_HEADER)
                return
            while True:
                element = read_element(held, 0)
                if element is None:
                    more = connection.recv(65536)
                    if not more:
                        return
                    held += more
                    continue
                _, body, end = element
                held = held[end:]
                id_element = read_element(body, 0)
                op_element = read_element(body, id_element[2])
                message_id = int.from_bytes(id_element[1], "big")
                op_tag, op_body = op_element[0], op_element[1]
                if op_tag == 0x60:  # bind
                    connection.sendall(message(message_id, result(0x61)))
                elif op_tag == 0x50:  # abandon
                    self.count("abandons")
                elif op_tag == 0x42:  # unbind
                    return
                elif op_tag == 0x63:  # search
                    self.count("searches")
                    base_element = read_element(op_body, 0)
                    base = base_element[1].decode()
                    scope = read_element(op_body, base_element[2])[1][0]
                    if scope == 0:
                        connection.sendall(message(message_id, entry(base)) + message(message_id, result(0x65)))
                        continue
                    listings += 1
                    if mode == "silent":
                        continue
                    if mode == "malformed" and listings == 1:
                        cut = tlv(0x30, integer(message_id) + b"\x65\x03\x0a\x01\x00")
                        no_id = tlv(0x30, b"\x65\x00")
                        connection.sendall(cut + (no_id if variant else b""))
                        continue
                    if mode == "endless":
                        n = 0
                        while True:
                            chunk = b"".join(message(message_id, entry(f"cn=e{n + i},{base}")) for i in range(500))
                            connection.sendall(chunk)
                            n += 500
                    connection.sendall(message(message_id, entry("cn=a," + base)) + message(message_id, result(0x65)))
        except OSError:
            return

    def stop(self) -> None:
        self.listener.close()
        with self.lock:
            for connection in self.held:
                connection.close()


def main() -> int:
    fake = Fake()

    def handle(line: str) -> None:
        word = line.strip()
        if word == "stats":
            with fake.lock:
                answer(json.dumps(fake.counts))
            return
        with fake.lock:
            fake.mode = word
        answer("ok")

    return serve(fake, lambda: "ready", handle)


if __name__ == "__main__":
    sys.exit(main())
