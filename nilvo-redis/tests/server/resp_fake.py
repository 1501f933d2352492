"""A loopback stand-in of a Redis server that sends the malformed or hostile
replies no real server sends, for the bounds of the Redis client.

Run as a program: prints its port on the first line and serves until its
standard input closes. Each connection reads commands (RESP arrays) and
answers by the command's name:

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
"""

from __future__ import annotations

import socket
import sys
import threading
import time


def read_command(stream) -> str | None:
    head = stream.readline()
    if not head.startswith(b"*"):
        return None
    parts = []
    for _ in range(int(head[1:])):
        length = int(stream.readline()[1:])
        parts.append(stream.read(length + 2)[:-2])
    return parts[0].decode().upper() if parts else ""


def serve(conn: socket.socket) -> None:
    stream = conn.makefile("rb")
    try:
        while True:
            name = read_command(stream)
            if name is None:
                return
            if name == "PING":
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
            elif name == "HANG":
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
