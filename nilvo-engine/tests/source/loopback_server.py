"""What the scripts that run a real server for the tests share (the child side
of loopback_child.hpp): a free loopback port, throw-away TLS certificates, a
line to the test, and the run itself: the server started, the port and one
more line answered (or "0" and the reason), each later line of standard input handled, and the server
stopped when standard input closes or a signal comes, however the test ended.

A script imports it after putting this folder on its path:

    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
"""

from __future__ import annotations

import json
import http.server
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
from typing import Callable, Protocol


class LoopbackServer(Protocol):
    port: int

    def start(self) -> str | None: ...

    def stop(self) -> None: ...


def free_port() -> int:
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def test_certificates(directory: str) -> str | None:
    """A throw-away CA (ca.crt, ca.key) and a server certificate for "localhost"
    and 127.0.0.1 signed by it (server.crt, server.key) written into the
    directory by the openssl command; the failure, or None."""
    def path(name: str) -> str:
        return os.path.join(directory, name)

    with open(path("ext.cnf"), "w") as ext:
        ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n")
    steps = [
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=nilvo test CA",
         "-keyout", path("ca.key"), "-out", path("ca.crt")],
        ["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
         "-keyout", path("server.key"), "-out", path("server.csr")],
        ["openssl", "x509", "-req", "-in", path("server.csr"), "-CA", path("ca.crt"), "-CAkey", path("ca.key"),
         "-CAcreateserial", "-days", "2", "-extfile", path("ext.cnf"), "-out", path("server.crt")],
    ]
    for step in steps:
        done = subprocess.run(step, capture_output=True, text=True, stdin=subprocess.DEVNULL)
        if done.returncode != 0:
            return "openssl: " + (done.stderr or done.stdout).strip().replace("\n", " ")
    return None


def stop_child(process: subprocess.Popen | None) -> None:
    """Ends a server process the script started: asked first, killed after ten seconds."""
    if process is not None and process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class ChildServer:
    """A server process run in a temporary directory of its own, both gone at stop()."""

    def __init__(self, prefix: str) -> None:
        self.dir = tempfile.mkdtemp(prefix=prefix)
        self.port = 0
        self.process: subprocess.Popen | None = None

    def path(self, name: str) -> str:
        return os.path.join(self.dir, name)

    def stop_process(self) -> None:
        stop_child(self.process)
        self.process = None

    def stop(self) -> None:
        self.stop_process()
        shutil.rmtree(self.dir, ignore_errors=True)


class HttpFake(http.server.ThreadingHTTPServer):
    """A plain-HTTP fake on a free loopback port, served from a thread of its
    own; its state is guarded by `lock` (the handler and the command lines
    run on different threads). Every fake HTTP service of the tests is one."""

    daemon_threads = True

    def __init__(self, handler: type) -> None:
        super().__init__(("127.0.0.1", 0), handler)
        self.port = self.server_address[1]
        self.lock = threading.Lock()

    def handle_error(self, request, client_address):
        # A client that goes away with its connection open is no fault.
        if not isinstance(sys.exc_info()[1], (ConnectionResetError, BrokenPipeError)):
            super().handle_error(request, client_address)

    def start(self) -> str | None:
        threading.Thread(target=self.serve_forever, daemon=True).start()
        return None

    def stop(self) -> None:
        self.shutdown()
        self.server_close()


class QuietHandler(http.server.BaseHTTPRequestHandler):
    """Keeps the connection open between requests and logs nothing."""

    protocol_version = "HTTP/1.1"

    def log_message(self, *args) -> None:
        pass

    def send(self, code: int, data=b"", kind: str = "application/json", headers=()) -> None:
        """`data` as bytes, a text (UTF-8) or any other value as its JSON;
        `headers` (name, value) pairs after the content type."""
        if not isinstance(data, (bytes, str)):
            data = json.dumps(data)
        if isinstance(data, str):
            data = data.encode("utf-8")
        self.send_response(code)
        self.send_header("Content-Type", kind)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


def answer(line: str) -> None:
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def serve(server: LoopbackServer, second_line: Callable[[], str], handle: Callable[[str], None]) -> int:
    # A signal ends the loop the same way a closed standard input does.
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(KeyboardInterrupt()))
    try:
        failed = server.start()
        if failed:
            answer("0")
            answer(failed.replace("\n", " "))
            return 0
        answer(str(server.port))
        answer(second_line())
        for line in sys.stdin:
            handle(line)
    except (KeyboardInterrupt, BrokenPipeError):
        pass
    finally:
        server.stop()
    return 0


def serve_commands(api: HttpFake, command: Callable[[str, str], bool]) -> int:
    """Runs `api` through serve with "ready" as its second line, each later line
    one command "WORD REST": "log" answers the requests in `api.requests` since
    the last "log" as one JSON line; any other runs `command(WORD, REST)` under
    `api.lock` and answers "ok", or "unknown command" when it returns False."""
    def handle(line: str) -> None:
        word, _, rest = line.rstrip("\n").partition(" ")
        with api.lock:
            if word == "log":
                reply = json.dumps(api.requests)
                api.requests = []
            else:
                reply = "ok" if command(word, rest) else "unknown command"
        answer(reply)

    return serve(api, lambda: "ready", handle)


class FakeRecord:
    """What a fake service written in the tests keeps for them: the requests it
    logged and the failures it was told to give, behind one lock."""

    def __init__(self) -> None:
        self.lock = threading.Lock()
        self.log: list = []
        self.fail: dict[str, int] = {}

    def add(self, entry) -> None:
        with self.lock:
            self.log.append(entry)

    def take(self) -> list:
        """The requests logged since the last take."""
        with self.lock:
            taken, self.log = self.log, []
        return taken

    def take_failure(self, text: str) -> bool:
        """Whether a failure was asked for a word in the text; counts it down."""
        with self.lock:
            for word, count in self.fail.items():
                if count > 0 and word in text:
                    self.fail[word] = count - 1
                    return True
        return False


def serve_fake(server, record: FakeRecord) -> int:
    """Runs an http.server fake on its own thread: prints its port and
    "ready", then answers each line of standard input until it closes: "log"
    with one JSON line of the logged requests (then cleared), "fail WORD N"
    with "ok" (the next N requests holding WORD fail), anything else "?"."""
    threading.Thread(target=server.serve_forever, daemon=True).start()
    answer(str(server.server_address[1]))
    answer("ready")
    answer_commands(record)
    server.shutdown()
    return 0


def answer_commands(record: FakeRecord, more: dict[str, Callable[[list[str]], str]] | None = None,
                    otherwise: Callable[[str], str] | None = None) -> None:
    """Answers "log" and "fail WORD N" (as serve_fake says) until standard input
    closes; a line whose first word `more` holds is answered by its function,
    given the line's words, and any other line by `otherwise` ("?" without)."""
    for line in sys.stdin:
        words = line.split()
        if more and words and words[0] in more:
            answer(more[words[0]](words))
        elif words == ["log"]:
            answer(json.dumps(record.take()))
        elif words[:1] == ["fail"] and len(words) == 3:
            with record.lock:
                record.fail[words[1]] = int(words[2])
            answer("ok")
        else:
            answer(otherwise(line.strip()) if otherwise else "?")
