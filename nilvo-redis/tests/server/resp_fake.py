"""A loopback stand-in of a Redis server that sends the malformed or hostile
replies no real server sends, for the bounds of the Redis client.

Run as a program: prints its port on the first line and serves until its
standard input closes. Each connection reads commands (RESP arrays) and
answers by the command's name:

  AUTH       an error reply quoting the password
  PING       +PONG
  BIGBULK    a bulk string declared 536,870,913 bytes, then a few bytes
  HUGEARRAY  an array declared with 2^40 elements, one element, then closes
  DEEP       65 nested arrays around one integer
  DEEP64     64 nested arrays around one integer
  BADLEN     "$-2"
  TWICE      two replies at once
  SLOW       a nested reply sent one byte per write
  CLOSE      +OK, then closes the connection
  HANG       nothing (the client's read time-out)
  GRAPH.QUERY  nothing, as HANG (a graph server that stops answering)

For the Redis source, after "SELECT n" the connection plays database n
(the scenarios in SOURCE_DBS: SCAN pages, TYPE, reads that fail or come
malformed); "COMMANDS" answers every command the database connections sent
since the last "COMMANDS", one text each, and forgets them.
"""

from __future__ import annotations

import socket
import sys
import threading
import time


def read_command(stream) -> list[bytes] | None:
    head = stream.readline()
    if not head.startswith(b"*"):
        return None
    parts = []
    for _ in range(int(head[1:])):
        length = int(stream.readline()[1:])
        parts.append(stream.read(length + 2)[:-2])
    return parts


def bulk(value: bytes) -> bytes:
    return b"$%d\r\n%s\r\n" % (len(value), value)


def array(items: list[bytes]) -> bytes:
    return b"*%d\r\n" % len(items) + b"".join(items)


def page(cursor: int, keys: list[bytes]) -> bytes:
    return array([bulk(str(cursor).encode()), array([bulk(k) for k in keys])])


ERR = b"-ERR scripted failure\r\n"
LOG: list[bytes] = []
CALLS: dict[bytes, int] = {}

# Per database: SCAN replies by cursor, then replies by (command, key); a list
# of replies is answered in turn, the last one repeated.
SOURCE_DBS = {
    b"1": {"SCAN": {b"0": page(7, [b"b", b"a:y"]), b"7": page(3, [b"a:x", b"b"]), b"3": page(0, [b"a", b"a:y"])}},
    b"2": {"SCAN": {b"0": page(7, [b"k"]), b"7": page(7, [b"k2"])}},
    b"3": {"SCAN": {b"0": page(5, [b"k"]), b"5": ERR}},
    b"5": {"SCAN": {b"0": page(0, [b""] * 5)}},
    b"4": {
        "SCAN": {b"0": page(0, [b"mod", b"s", b"t", b"set", b"g", b"xs", b"ttlk", b"h"])},
        (b"TYPE", b"mod"): [b"+ReJSON-RL\r\n"],
        (b"TYPE", b"s"): [b"+stream\r\n"],
        (b"XRANGE", b"s"): [array([
            array([bulk(b"-5"), array([bulk(b"f"), bulk(b"1")])]),
            bulk(b"not an entry"),
            array([bulk(b"+42"), array([bulk(b"z"), bulk(b"1"), bulk(b"a"), bulk(b"2"), bulk(b"z"), bulk(b"3"),
                                        bulk(b"odd")])]),
        ])],
        (b"TYPE", b"t"): [ERR, b"+string\r\n"],
        (b"GET", b"t"): [bulk(b"later")],
        (b"TYPE", b"set"): [b"+set\r\n"],
        (b"SMEMBERS", b"set"): [array([bulk(b"ok"), bulk(b"\xff")])],
        (b"TYPE", b"g"): [b"+string\r\n"],
        (b"GET", b"g"): [ERR],
        (b"TYPE", b"xs"): [b"+stream\r\n"],
        (b"XRANGE", b"xs"): [ERR],
        (b"TYPE", b"ttlk"): [b"+string\r\n"],
        (b"TTL", b"ttlk"): [ERR],
        (b"TYPE", b"h"): [b"+hash\r\n"],
        (b"HGETALL", b"h"): [ERR, array([bulk(b"f"), bulk(b"v")])],
    },
}


def source_reply(db: bytes, parts: list[bytes]) -> bytes:
    LOG.append(b" ".join(parts))
    scenario = SOURCE_DBS.get(db, {})
    name = parts[0].upper()
    if name == b"SCAN":
        return scenario.get("SCAN", {}).get(parts[1], ERR)
    replies = scenario.get((name, parts[1] if len(parts) > 1 else b""))
    if not replies:
        return ERR
    call = (db, name, parts[1])
    count = CALLS.get(call, 0)
    CALLS[call] = count + 1
    return replies[min(count, len(replies) - 1)]


def serve(conn: socket.socket) -> None:
    stream = conn.makefile("rb")
    db = None
    try:
        while True:
            parts = read_command(stream)
            if parts is None:
                return
            name = parts[0].decode().upper() if parts else ""
            if name == "SELECT":
                db = parts[1]
                conn.sendall(b"+OK\r\n")
            elif name == "COMMANDS":
                # Taken before the reply goes out: a command the client sends
                # once it has the reply must stay for the next "COMMANDS".
                lines = LOG[:]
                del LOG[: len(lines)]
                conn.sendall(array([bulk(line) for line in lines]))
            elif db is not None:
                conn.sendall(source_reply(db, parts))
            elif name == "AUTH":
                # A careless server quoting the refused password.
                conn.sendall(b"-WRONGPASS invalid password '" + parts[-1] + b"' for user '" + parts[1] + b"'\r\n")
            elif name == "PING":
                conn.sendall(b"+PONG\r\n")
            elif name == "BIGBULK":
                conn.sendall(b"$536870913\r\nabc")
            elif name == "HUGEARRAY":
                conn.sendall(b"*1099511627776\r\n:1\r\n")
                return
            elif name in ("DEEP", "DEEP64"):
                depth = 65 if name == "DEEP" else 64
                conn.sendall(b"*1\r\n" * depth + b":7\r\n")
            elif name == "TWICE":
                conn.sendall(b"+OK\r\n+OK\r\n")
            elif name == "BADLEN":
                conn.sendall(b"$-2\r\n")
            elif name == "SLOW":
                for byte in b"*3\r\n$5\r\nhe\r\no\r\n*2\r\n:-4\r\n$-1\r\n+OK\r\n":
                    conn.sendall(bytes([byte]))
                    time.sleep(0.001)
            elif name == "CLOSE":
                conn.sendall(b"+OK\r\n")
                return
            elif name in ("HANG", "GRAPH.QUERY"):
                time.sleep(5)
                return
            else:
                conn.sendall(b"-ERR unknown command\r\n")
    except (OSError, ValueError):
        pass
    finally:
        try:
            conn.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        conn.close()


def main() -> int:
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)

    def accept() -> None:
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=serve, args=(conn,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    sys.stdout.write(f"{listener.getsockname()[1]}\n")
    sys.stdout.flush()
    sys.stdin.read()
    listener.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
