"""A loopback stand-in of a Kafka broker for the answers a real broker does
not give on demand: SASL PLAIN and SCRAM (the server side written from
RFC 5802), a wrong server signature, TLS with a throw-away CA, hostile frame
sizes, unordered partition ids, topics with error codes, throttle times, and
hand-built record batches.

Run as a program: prints its plain port on the first line, then
"TLS_PORT OTHER_HOST_TLS_PORT DIRECTORY" (DIRECTORY holds ca.crt), and serves
until its standard input closes. The client id of each request picks the
scenario (SCENARIOS below); the known user is alice with the password in
PASSWORD.
"""

from __future__ import annotations

import base64
import hashlib
import hmac
import os
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import zlib

PASSWORD = "wonderland-secret"
USER = "alice"


def i16(v): return struct.pack(">h", v)
def i32(v): return struct.pack(">i", v)
def i64(v): return struct.pack(">q", v)
def string(s): b = s.encode(); return i16(len(b)) + b
def nstring(s): return i16(-1) if s is None else string(s)
def nbytes(b): return i32(-1) if b is None else i32(len(b)) + b
def array(items): return i32(len(items)) + b"".join(items)


def uvarint(v):
    out = b""
    while v >= 0x80:
        out += bytes([(v & 0x7F) | 0x80]); v >>= 7
    return out + bytes([v])


def varint(v): return uvarint((v << 1) ^ (v >> 63))


def crc32c(data: bytes) -> int:
    crc = 0xFFFFFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0x82F63B78 if crc & 1 else crc >> 1
    return crc ^ 0xFFFFFFFF


def record(offset_delta, ts_delta, key, value, headers=()):
    body = b"\x00" + varint(ts_delta) + varint(offset_delta)
    body += varint(-1) if key is None else varint(len(key)) + key
    body += varint(-1) if value is None else varint(len(value)) + value
    body += varint(len(headers))
    for name, v in headers:
        body += varint(len(name)) + name + varint(len(v)) + v
    return varint(len(body)) + body


def batch(base_offset, first_ts, records, attributes=0, count=None, magic=2, bad_crc=False,
          producer_id=-1, compress=None):
    payload = b"".join(records)
    if compress is not None:
        payload = compress(payload)
    last_delta = max(len(records) - 1, 0)
    after_crc = (i16(attributes) + i32(last_delta) + i64(first_ts) + i64(first_ts) + i64(producer_id) +
                 i16(-1) + i32(-1) + i32(len(records) if count is None else count) + payload)
    crc = crc32c(after_crc) ^ (1 if bad_crc else 0)
    after_length = i32(0) + bytes([magic]) + struct.pack(">I", crc) + after_crc
    return i64(base_offset) + i32(len(after_length)) + after_length


def snappy_literal(data: bytes) -> bytes:
    """Raw Snappy of `data` as literals only (valid for any input)."""
    out = uvarint(len(data))
    for at in range(0, len(data), 60):
        chunk = data[at:at + 60]
        out += bytes([(len(chunk) - 1) << 2]) + chunk
    return out


def snappy_framed(data: bytes) -> bytes:
    """The framed form Java producers write: magic, version 1, version 1, then chunks."""
    return b"\x82SNAPPY\x00" + i32(1) + i32(1) + i32(len(snappy_literal(data))) + snappy_literal(data)


# topic name -> (error code, internal, partition ids as listed)
TOPICS = {
    "topics": [("b", 0, False, [2, 0, 1, 0]), ("refused", 29, False, [0]), ("__consumer_offsets", 0, True, [0]),
               ("a", 0, False, [])],
    "empty": [],
    "threeparts": [("t", 0, False, [0, 1, 2])],
}


def fetch_scenario(name):
    """The (start, end, batches) a Fetch scenario answers for partition 0 of topic t."""
    rec = [record(0, 0, b"k0", b"v0"), record(1, 5, b"k1", b"v1")]
    if name == "badcrc":
        return 0, 2, batch(0, 1000, rec, bad_crc=True)
    if name == "hugecount":
        b = batch(0, 1000, [record(0, 0, None, b"x")], count=2**31 - 1)
        return 0, 2, b
    if name == "magic0":
        return 0, 2, batch(0, 1000, rec, magic=0)
    if name == "tsoverflow":
        return 0, 2, batch(0, 2**63 - 10, [record(0, 100, b"k", b"v")])
    if name == "below":
        # a batch starting below the asked offset: offsets 0..1 dropped, 2 kept
        return 1, 3, batch(0, 1000, rec + [record(2, 9, b"k2", b"v2")])
    if name == "framedsnappy":
        return 0, 2, batch(0, 1000, rec, attributes=2, compress=snappy_framed)
    if name == "empties":
        return 0, 1000, batch(0, 1000, [record(i, 0, None, None) for i in range(1000)])
    if name == "snappydeclared":
        # Raw Snappy declaring 268,435,455 bytes, then nothing that decodes to them.
        return 0, 2, batch(0, 1000, rec, attributes=2, compress=lambda _: b"\xff\xff\xff\x7f" + b"\x00" * 32)
    if name == "bomb":
        return 0, 2, batch(0, 1000, rec[:1], attributes=1, compress=lambda _: _bomb())
    if name == "txn":
        marker = lambda kind: [record(0, 0, i16(0) + i16(kind), i16(0) + i32(0))]
        return 0, 7, (batch(0, 1000, rec, attributes=0x10, producer_id=7) +
                      batch(2, 1000, marker(1), attributes=0x30, producer_id=7) +
                      batch(3, 1000, [record(0, 0, b"x3", b"aborted"), record(1, 0, b"x4", b"aborted")],
                            attributes=0x10, producer_id=8) +
                      batch(5, 1000, marker(0), attributes=0x30, producer_id=8) +
                      batch(6, 1000, [record(0, 0, b"k6", b"v6")]))
    if name == "markersonly":
        marker = [record(0, 0, i16(0) + i16(1), i16(0) + i32(0))]
        return 0, 5, batch(0, 1000, marker, attributes=0x30, producer_id=7)
    return 0, 2, batch(0, 1000, rec)


_BOMB = []


def _bomb():
    """Gzip of 257 MiB of zeros, made once."""
    if not _BOMB:
        c = zlib.compressobj(9, zlib.DEFLATED, 31)
        chunk = b"\x00" * (1 << 20)
        _BOMB.append(b"".join(c.compress(chunk) for _ in range(257)) + c.flush())
    return _BOMB[0]


ABORTED = {"txn": [(8, 3)]}


class Conversation:
    def __init__(self, conn):
        self.conn = conn
        self.scram = None

    def read_exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.conn.recv(n - len(data))
            if not chunk:
                raise EOFError
            data += chunk
        return data

    def send(self, correlation, body):
        frame = i32(correlation) + body
        self.conn.sendall(i32(len(frame)) + frame)

    def serve(self):
        while True:
            size = struct.unpack(">i", self.read_exact(4))[0]
            frame = self.read_exact(size)
            key, version, correlation, id_len = struct.unpack(">hhih", frame[:10])
            client = frame[10:10 + id_len].decode() if id_len >= 0 else ""
            body = frame[10 + max(id_len, 0):]
            answer = self.answer(key, version, client, body)
            if answer is None:
                return
            if isinstance(answer, tuple):  # raw bytes
                self.conn.sendall(answer[0])
                continue
            self.send(correlation, answer)

    def answer(self, key, version, client, body):
        if key == 18:
            if client == "huge":
                return (i32(200 * 1024 * 1024) + b"\x00" * 16,)
            apis = [(1, 4, 4), (2, 2, 2), (3, 4, 4), (17, 1, 1), (18, 0, 0), (36, 0, 0)]
            return i16(0) + array([i16(k) + i16(lo) + i16(hi) for k, lo, hi in apis])
        if key == 3:
            return self.metadata(client, body)
        if key == 17:
            mech = body[2:2 + struct.unpack(">h", body[:2])[0]].decode()
            self.mechanism = mech
            code = 0 if mech in ("PLAIN", "SCRAM-SHA-256", "SCRAM-SHA-512") else 33
            return i16(code) + array([string("PLAIN"), string("SCRAM-SHA-256"), string("SCRAM-SHA-512")])
        if key == 36:
            data = body[4:4 + struct.unpack(">i", body[:4])[0]]
            return self.authenticate(client, data)
        if key == 2:
            start, end, _ = fetch_scenario(client)
            partition, ts = struct.unpack(">iq", body[-12:])
            offset = start if ts == -2 else end
            # threeparts: partition 1 answers UnknownTopicOrPartition
            code = 3 if client == "threeparts" and partition == 1 else 0
            return i32(0) + array([string("t") + array([i32(partition) + i16(code) + i64(-1) + i64(offset)])])
        if key == 1:
            _, end, batches = fetch_scenario(client)
            partition = 1 if client == "otherpartition" else struct.unpack(">i", body[-16:-12])[0]
            topics = [string("t"), string("u")] if client == "twotopics" else [string("t")]
            aborted = array([i64(p) + i64(o) for p, o in ABORTED.get(client, [])])
            part = i32(partition) + i16(0) + i64(end) + i64(end) + aborted + nbytes(batches)
            throttle = 100 if client == "throttle" else 0
            return i32(throttle) + array([t + array([part]) for t in topics])
        return None

    def metadata(self, client, body):
        topics = TOPICS.get(client, [("t", 0, False, [0])])
        throttle = 250 if client == "topics" and body[:4] == i32(-1) else 0
        brokers = array([i32(1) + string("127.0.0.1") + i32(self.conn.getsockname()[1]) + nstring(None)])
        entries = []
        for name, code, internal, parts in topics:
            plist = [i16(0) + i32(p) + i32(1) + array([i32(1)]) + array([i32(1)]) for p in parts]
            entries.append(i16(code) + string(name) + bytes([internal]) + array(plist))
        return i32(throttle) + brokers + nstring("fake") + i32(1) + array(entries)

    def authenticate(self, client, data):
        fail = lambda: i16(58) + nstring("Authentication failed: invalid credentials") + nbytes(b"")
        if self.mechanism == "PLAIN":
            _, user, password = data.split(b"\x00")
            ok = user.decode() == USER and password.decode() == PASSWORD
            # A careless broker quotes what it was sent: the client must not pass it on.
            quoted = f"Authentication failed: invalid password '{password.decode()}' for {user.decode()}"
            return i16(0) + nstring(None) + nbytes(b"") if ok else i16(58) + nstring(quoted) + nbytes(b"")
        algo = hashlib.sha512 if self.mechanism == "SCRAM-SHA-512" else hashlib.sha256
        if self.scram is None:
            first = data.decode()
            bare = first[3:]
            attrs = dict(p.split("=", 1) for p in bare.split(","))
            salt = os.urandom(16)
            nonce = attrs["r"] + "srv" + base64.b64encode(os.urandom(9)).decode()
            server_first = f"r={nonce},s={base64.b64encode(salt).decode()},i=4096"
            self.scram = (bare, server_first, salt, attrs["n"])
            return i16(0) + nstring(None) + nbytes(server_first.encode())
        bare, server_first, salt, user = self.scram
        final = data.decode()
        without_proof, proof = final.rsplit(",p=", 1)
        salted = hashlib.pbkdf2_hmac(algo().name, PASSWORD.encode(), salt, 4096)
        client_key = hmac.new(salted, b"Client Key", algo).digest()
        stored = algo(client_key).digest()
        auth = f"{bare},{server_first},{without_proof}".encode()
        signature = hmac.new(stored, auth, algo).digest()
        recovered = bytes(a ^ b for a, b in zip(base64.b64decode(proof), signature))
        if user != USER or algo(recovered).digest() != stored:
            return fail()
        server_sig = hmac.new(hmac.new(salted, b"Server Key", algo).digest(), auth, algo).digest()
        if client == "badsig":
            server_sig = bytes(b ^ 1 for b in server_sig)
        return i16(0) + nstring(None) + nbytes(b"v=" + base64.b64encode(server_sig))


def serve(listener, context=None):
    while True:
        try:
            conn, _ = listener.accept()
        except OSError:
            return

        def run(conn=conn):
            try:
                if context is not None:
                    conn = context.wrap_socket(conn, server_side=True)
                Conversation(conn).serve()
            except (EOFError, OSError, ssl.SSLError, ValueError):
                pass
            finally:
                conn.close()

        threading.Thread(target=run, daemon=True).start()


def make_certs(directory):
    def run(*args):
        subprocess.run(["openssl", *args], cwd=directory, check=True, capture_output=True)

    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt", "-days", "2",
        "-subj", "/CN=nilvo test CA")
    for name, alt in (("ok", "IP:127.0.0.1,DNS:localhost"), ("other", "DNS:other.example")):
        run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key", "-out", f"{name}.csr",
            "-subj", f"/CN={name}")
        with open(os.path.join(directory, f"{name}.ext"), "w") as f:
            f.write(f"subjectAltName={alt}\n")
        run("x509", "-req", "-in", f"{name}.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", f"{name}.crt", "-days", "2", "-extfile", f"{name}.ext")


def listen():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(64)
    return s


def main():
    # The certificates go with the fake, however it ends.
    with tempfile.TemporaryDirectory(prefix="nilvo-kafka-fake-") as directory:
        run_fake(directory)


def run_fake(directory):
    plain = listen()
    print(plain.getsockname()[1], flush=True)
    try:
        make_certs(directory)
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"openssl failed: {e}", flush=True)
        sys.stdin.read()
        return
    listeners = [(plain, None)]
    ports = []
    for name in ("ok", "other"):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(directory, f"{name}.crt"), os.path.join(directory, f"{name}.key"))
        s = listen()
        ports.append(s.getsockname()[1])
        listeners.append((s, context))
    print(f"{ports[0]} {ports[1]} {directory}", flush=True)
    for s, context in listeners:
        threading.Thread(target=serve, args=(s, context), daemon=True).start()
    sys.stdin.read()


if __name__ == "__main__":
    main()
