"""A loopback fake of a Memgraph server's Bolt endpoint for the tests of the
Memgraph source, written from the published Bolt and PackStream
documentation since no Memgraph server can be had here. It negotiates Bolt
5.2 to 5.0 or 4.4, takes HELLO (and LOGON from 5.1) with basic credentials
u:p, and answers RUN/PULL (also BEGIN/COMMIT/ROLLBACK, RESET, GOODBYE) from a
small in-memory graph; records go out PULL's n at a time with has_more.

Run as a program: prints its port on the first line and "TLS_PORT HANG_PORT
DIRECTORY" on the second (a TLS listener whose certificate is signed by
DIRECTORY/ca.crt, made by the openssl command; a listener that accepts and
never answers), then answers each line of standard input until it closes:

  log           one JSON line: the statements since the last "log"
  fail WORD N   the next N statements holding WORD answer FAILURE
  hang WORD N   the next N statements holding WORD are never answered
  drop          every open connection closed cleanly, all it was sent read;
                answered "dropped" once they are all gone

Databases: "memgraph" (below), "empty" (no labels), "deep" (label D whose
listing sends a record nested 65 deep), "huge" (label H whose listing sends a
list declared with 2^31 elements that then ends), "n{N}" (N nodes labelled N
with mixed values, node i related to node i+1). The statements understood
are the source's; any other fails with a syntax error.
"""

from __future__ import annotations

import os
import pathlib
import re
import socket
import socketserver
import ssl
import struct
import sys
import tempfile
import threading

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
from loopback_server import FakeRecord, answer, answer_commands, test_certificates  # noqa: E402

USER, PASSWORD = "u", "p"
SUPPORTED = [(5, 2), (5, 1), (5, 0), (4, 4)]


class Structure:
    def __init__(self, tag: int, *fields) -> None:
        self.tag = tag
        self.fields = list(fields)


class Raw:
    """Bytes sent as they are inside a record (the malformed cases)."""

    def __init__(self, data: bytes) -> None:
        self.data = data


def pack(value, out: bytearray) -> None:
    if value is None:
        out.append(0xC0)
    elif value is True or value is False:
        out.append(0xC3 if value else 0xC2)
    elif isinstance(value, int):
        if -16 <= value < 128:
            out += struct.pack(">b", value)
        elif -128 <= value < 128:
            out += b"\xc8" + struct.pack(">b", value)
        elif -32768 <= value < 32768:
            out += b"\xc9" + struct.pack(">h", value)
        elif -(2**31) <= value < 2**31:
            out += b"\xca" + struct.pack(">i", value)
        else:
            out += b"\xcb" + struct.pack(">q", value)
    elif isinstance(value, float):
        out += b"\xc1" + struct.pack(">d", value)
    elif isinstance(value, str):
        data = value.encode("utf-8")
        header(len(data), 0x80, 0xD0, out)
        out += data
    elif isinstance(value, (bytes, bytearray)):
        size = len(value)
        out += (b"\xcc" + struct.pack(">B", size)) if size < 256 else (b"\xcd" + struct.pack(">H", size))
        out += value
    elif isinstance(value, list):
        header(len(value), 0x90, 0xD4, out)
        for item in value:
            pack(item, out)
    elif isinstance(value, dict):
        header(len(value), 0xA0, 0xD8, out)
        for key, item in value.items():
            pack(key, out)
            pack(item, out)
    elif isinstance(value, Structure):
        out.append(0xB0 | len(value.fields))
        out.append(value.tag)
        for item in value.fields:
            pack(item, out)
    elif isinstance(value, Raw):
        out += value.data
    else:
        raise TypeError(type(value))


def header(size: int, tiny: int, base: int, out: bytearray) -> None:
    if size < 16:
        out.append(tiny | size)
    elif size < 256:
        out += bytes([base]) + struct.pack(">B", size)
    elif size < 65536:
        out += bytes([base + 1]) + struct.pack(">H", size)
    else:
        out += bytes([base + 2]) + struct.pack(">I", size)


class Unpacker:
    def __init__(self, data: bytes) -> None:
        self.data = data
        self.at = 0

    def take(self, n: int) -> bytes:
        part = self.data[self.at:self.at + n]
        self.at += n
        return part

    def size(self, marker: int, tiny: int, base: int) -> int:
        if marker >> 4 == tiny >> 4:
            return marker & 0x0F
        width = {base: 1, base + 1: 2, base + 2: 4}[marker]
        return int.from_bytes(self.take(width), "big")

    def value(self):
        m = self.take(1)[0]
        if m < 0x80:
            return m
        if m >= 0xF0:
            return m - 0x100
        if m == 0xC0:
            return None
        if m in (0xC2, 0xC3):
            return m == 0xC3
        if m == 0xC1:
            return struct.unpack(">d", self.take(8))[0]
        if m in (0xC8, 0xC9, 0xCA, 0xCB):
            width = 1 << (m - 0xC8)
            return int.from_bytes(self.take(width), "big", signed=True)
        if m >> 4 == 0x8 or m in (0xD0, 0xD1, 0xD2):
            return self.take(self.size(m, 0x80, 0xD0)).decode("utf-8")
        if m >> 4 == 0x9 or m in (0xD4, 0xD5, 0xD6):
            return [self.value() for _ in range(self.size(m, 0x90, 0xD4))]
        if m >> 4 == 0xA or m in (0xD8, 0xD9, 0xDA):
            out = {}
            for _ in range(self.size(m, 0xA0, 0xD8)):
                key = self.value()
                out[key] = self.value()
            return out
        if m >> 4 == 0xB:
            tag = self.take(1)[0]
            return Structure(tag, *[self.value() for _ in range(m & 0x0F)])
        raise ValueError("marker %x" % m)


# The graph: node id -> (labels, properties); relationships (id, start, type, end, properties).
def date(y: int, m: int, d: int) -> Structure:
    import datetime
    return Structure(0x44, (datetime.date(y, m, d) - datetime.date(1970, 1, 1)).days)


MAIN_NODES = {
    1: (["Person"], {"name": "Ada", "born": date(1815, 12, 10), "likes": "Film",
                     "met": Structure(0x69, 1709283600, 0, "Europe/Berlin"),
                     "wait": Structure(0x45, 1, 0, 0, 0), "ratio": 2.0, "none": None}),
    2: (["Person"], {"name": "Bob", "at": Structure(0x74, 43200500000000)}),
    -5: (["Person"], {"age": 3}),
    3: (["A", "B"], {"name": "ab"}),
    4: (["Movie"], {"name": "Film", "where": Structure(0x59, 9157, 1.0, 2.5, 3.0)}),
}
MAIN_RELS = [
    (10, 1, "KNOWS", 2, {"since": 2020}),
    (11, 1, "ACTED_IN", 4, {"role": "lead"}),
    (12, 2, "KNOWS", -5, {}),
]


def generated(n: int):
    nodes = {}
    for i in range(n):
        nodes[i] = (["N"], {"name": "n%06d" % i, "i": i, "f": i / 4, "ok": i % 2 == 0,
                            "tags": ["a", "b"], "d": Structure(0x44, i % 20000)})
    rels = [(n + i, i, "NEXT", i + 1, {"w": i}) for i in range(n - 1)]
    return nodes, rels


class Graph:
    def __init__(self, nodes, rels, special=None) -> None:
        self.nodes = nodes
        self.rels = rels
        self.special = special or {}


GRAPHS: dict[str, Graph] = {
    "memgraph": Graph(MAIN_NODES, MAIN_RELS),
    "empty": Graph({}, []),
    "deep": Graph({1: (["D"], {})}, [], {"D": Raw(b"\x91" * 65 + b"\x01")}),
    "huge": Graph({1: (["H"], {})}, [], {"H": Raw(b"\xd6\x80\x00\x00\x00")}),
}
GRAPH_LOCK = threading.Lock()


def graph_of(name: str) -> Graph | None:
    with GRAPH_LOCK:
        if name not in GRAPHS and re.fullmatch(r"n\d+", name):
            GRAPHS[name] = Graph(*generated(int(name[1:])))
        return GRAPHS.get(name)


NAME = r"`((?:[^`]|``)*)`"


def unquote(name: str) -> str:
    return name.replace("``", "`")


def literal(text: str):
    if re.fullmatch(r"-?\d+", text):
        return int(text)
    if text.startswith("'") and text.endswith("'"):
        return re.sub(r"\\(.)", r"\1", text[1:-1])
    return None


class Session:
    def __init__(self, version: tuple[int, int]) -> None:
        self.version = version

    def node(self, graph: Graph, node_id: int):
        labels, props = graph.nodes[node_id]
        fields = [node_id, labels, props]
        if self.version[0] >= 5:
            fields.append(str(node_id))
        return Structure(0x4E, *fields)

    def rel(self, rel):
        rid, start, kind, end, props = rel
        fields = [rid, start, end, kind, props]
        if self.version[0] >= 5:
            fields += [str(rid), str(start), str(end)]
        return Structure(0x52, *fields)

    def answer(self, graph: Graph, query: str):
        """(columns, rows) or an error text."""
        if query == "MATCH (n) UNWIND labels(n) AS l RETURN DISTINCT l ORDER BY l":
            labels = sorted({label for labels, _ in graph.nodes.values() for label in labels})
            return ["l"], [[label] for label in labels]
        found = re.fullmatch(r"MATCH \(m:" + NAME + r"\) RETURN m ORDER BY (.*)", query)
        if found:
            label = unquote(found.group(1))
            if label in graph.special:
                return ["m"], [[graph.special[label]]]
            keys = [unquote(k) for k in re.findall(r"m\." + NAME, found.group(2))]
            members = [i for i, (labels, _) in graph.nodes.items() if label in labels]

            def order(i):
                props = graph.nodes[i][1]
                return [(props.get(k) is None, str(props.get(k))) for k in keys] + [i]
            return ["m"], [[self.node(graph, i)] for i in sorted(members, key=order)]
        found = re.fullmatch(r"MATCH \(m:" + NAME + r"\) RETURN count\(m\) AS c", query)
        if found:
            label = unquote(found.group(1))
            return ["c"], [[sum(1 for labels, _ in graph.nodes.values() if label in labels)]]
        found = re.fullmatch(r"MATCH \(n\)(-\[r\]->|<-\[r\]-)\(m\) WHERE id\(n\) = (-?\d+) "
                             r"RETURN r, m ORDER BY type\(r\), id\(m\)", query)
        if found:
            node = int(found.group(2))
            out = found.group(1) == "-[r]->"
            rows = [(rel[2], rel[3] if out else rel[1], rel) for rel in graph.rels
                    if (rel[1] if out else rel[3]) == node]
            rows.sort(key=lambda row: (row[0], row[1]))
            return ["r", "m"], [[self.rel(rel), self.node(graph, other)] for _, other, rel in rows]
        found = re.fullmatch(r"MATCH \(m:" + NAME + r"\) WHERE (?:m\." + NAME + r"|id\(m\)) = (.*) RETURN m LIMIT 1",
                             query)
        if found:
            label = unquote(found.group(1))
            value = literal(found.group(3))
            for i, (labels, props) in sorted(graph.nodes.items()):
                if label not in labels:
                    continue
                if (props.get(unquote(found.group(2))) if found.group(2) is not None else i) == value:
                    return ["m"], [[self.node(graph, i)]]
            return ["m"], []
        return "syntax error in: " + query


OPEN = set()  # the connections being served
OPEN_CHANGED = threading.Condition()


def drop_connections(_words) -> str:
    with OPEN_CHANGED:
        for request in OPEN:
            request.shutdown(socket.SHUT_RDWR)
        if not OPEN_CHANGED.wait_for(lambda: not OPEN, timeout=10):
            return "still open"
    return "dropped"


HANG: dict[str, int] = {}
HANG_LOCK = threading.Lock()


def take_hang(query: str) -> bool:
    with HANG_LOCK:
        for word, count in HANG.items():
            if count > 0 and word in query:
                HANG[word] = count - 1
                return True
    return False


def hang_command(words: list[str]) -> str:
    if len(words) != 3:
        return "?"
    with HANG_LOCK:
        HANG[words[1]] = int(words[2])
    return "ok"


class Handler(socketserver.BaseRequestHandler):
    record: FakeRecord

    def read_exact(self, n: int) -> bytes:
        data = b""
        while len(data) < n:
            part = self.request.recv(n - len(data))
            if not part:
                raise ConnectionError("closed")
            data += part
        return data

    def read_message(self):
        body = b""
        while True:
            size = struct.unpack(">H", self.read_exact(2))[0]
            if size == 0:
                if body:
                    return Unpacker(body).value()
                continue
            body += self.read_exact(size)

    def send(self, tag: int, *fields) -> None:
        body = bytearray()
        pack(Structure(tag, *fields), body)
        out = bytearray()
        for at in range(0, len(body), 65535):
            part = body[at:at + 65535]
            out += struct.pack(">H", len(part)) + part
        out += b"\x00\x00"
        self.request.sendall(out)

    def handle(self) -> None:
        with OPEN_CHANGED:
            OPEN.add(self.request)
        try:
            self.serve()
        except (ConnectionError, OSError, ssl.SSLError):
            pass
        finally:
            self.request.close()
            with OPEN_CHANGED:
                OPEN.discard(self.request)
                OPEN_CHANGED.notify_all()

    def choose(self, proposals: bytes):
        for at in range(0, 16, 4):
            _, spread, minor, major = proposals[at:at + 4]
            for m in range(minor, minor - spread - 1, -1):
                if (major, m) in SUPPORTED:
                    return major, m
        return None

    def serve(self) -> None:
        if self.read_exact(4) != b"\x60\x60\xb0\x17":
            return
        version = self.choose(self.read_exact(16))
        if version is None:
            self.request.sendall(b"\x00\x00\x00\x00")
            return
        self.request.sendall(bytes([0, 0, version[1], version[0]]))
        session = Session(version)
        database = "memgraph"
        failed = False
        pending = None  # (columns, rows) not yet pulled
        authed = False
        while True:
            message = self.read_message()
            tag = message.tag
            if tag == 0x02:  # GOODBYE
                return
            if tag == 0x0F:  # RESET
                failed, pending = False, None
                self.send(0x70, {})
                continue
            if failed:
                self.send(0x7E)
                continue
            if tag in (0x01, 0x6A):  # HELLO, LOGON
                extra = message.fields[0] if message.fields else {}
                if tag == 0x01 and version >= (5, 1):
                    self.send(0x70, {"server": "Memgraph/2.0", "connection_id": "bolt-1"})
                    continue
                if extra.get("scheme") == "basic" and extra.get("principal") == USER and \
                        extra.get("credentials") == PASSWORD:
                    authed = True
                    self.send(0x70, {"server": "Memgraph/2.0", "connection_id": "bolt-1"})
                else:
                    # Quoting the refused password, as a careless server might.
                    self.send(0x7F, {"code": "Memgraph.ClientError.Security.Unauthenticated",
                                     "message": f"Authentication failure (password '{extra.get('credentials')}')"})
                    return
                continue
            if not authed:
                return
            if tag == 0x11:  # BEGIN
                extra = message.fields[0] if message.fields else {}
                database = extra.get("db") or database
                self.send(0x70, {})
                continue
            if tag in (0x12, 0x13):  # COMMIT, ROLLBACK
                self.send(0x70, {"bookmark": "b"} if tag == 0x12 else {})
                continue
            if tag == 0x10:  # RUN
                query = message.fields[0]
                extra = message.fields[2] if len(message.fields) > 2 else {}
                if extra.get("db"):
                    database = extra["db"]
                self.record.add(query)
                graph = graph_of(database)
                result = "unknown database " + database if graph is None else session.answer(graph, query)
                if take_hang(query):
                    while self.request.recv(65536):
                        pass
                    return
                if self.record.take_failure(query):
                    result = "failing as asked"
                if isinstance(result, str):
                    failed = True
                    self.send(0x7F, {"code": "Memgraph.ClientError.MemgraphError.MemgraphError", "message": result})
                    continue
                columns, rows = result
                pending = rows
                self.send(0x70, {"fields": columns, "t_first": 0})
                continue
            if tag in (0x3F, 0x2F):  # PULL, DISCARD
                extra = message.fields[0] if message.fields else {}
                n = extra.get("n", -1)
                rows = pending or []
                take = rows if n < 0 or tag == 0x2F else rows[:n]
                if tag == 0x3F:
                    for row in take:
                        self.send(0x71, row)
                pending = rows[len(take):]
                if pending:
                    self.send(0x70, {"has_more": True})
                else:
                    pending = None
                    self.send(0x70, {"type": "r", "t_last": 0, "db": database})
                continue
            self.send(0x7F, {"code": "Memgraph.ClientError.Request.Invalid", "message": "unknown message %x" % tag})
            failed = True


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


class TlsServer(Server):
    context: ssl.SSLContext

    def get_request(self):
        sock, address = self.socket.accept()
        try:
            return self.context.wrap_socket(sock, server_side=True), address
        except (ssl.SSLError, OSError):
            sock.close()
            raise OSError("handshake failed")


def main() -> int:
    # The certificates go with the fake, however it ends.
    with tempfile.TemporaryDirectory(prefix="nilvo-bolt-") as directory:
        return run(directory)


def run(directory: str) -> int:
    record = FakeRecord()
    Handler.record = record
    plain = Server(("127.0.0.1", 0), Handler)
    failed = test_certificates(directory)
    if failed:
        answer("0")
        answer(failed)
        return 0
    secure = TlsServer(("127.0.0.1", 0), Handler)
    secure.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    secure.context.load_cert_chain(os.path.join(directory, "server.crt"), os.path.join(directory, "server.key"))
    silent = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    silent.bind(("127.0.0.1", 0))
    silent.listen(8)
    held = []
    threading.Thread(target=lambda: [held.append(silent.accept()) for _ in iter(int, 1)], daemon=True).start()
    for server in (plain, secure):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    answer(str(plain.server_address[1]))
    answer("%d %d %s" % (secure.server_address[1], silent.getsockname()[1], directory))
    answer_commands(record, {"drop": drop_connections, "hang": hang_command})
    plain.shutdown()
    secure.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
