"""A throwaway Redis server on 127.0.0.1 for the tests of the Redis client.

Run as a program: makes a temporary directory with a CA and a server
certificate for "localhost" and 127.0.0.1 (by the openssl command), starts
redis-server with one plain port (a random password required) and one TLS
port, listening on 127.0.0.1 and 127.0.0.2, nothing saved to disk. It prints
the plain port on the first line and "TLS_PORT DIRECTORY PASSWORD" on the
second (when none could be started: "0", then the reason). The CA is
DIRECTORY/ca.crt. The data is seeded through redis-cli (see SEED, then
source_seed.redis beside this script, database 5 for the Redis source). It then
reads lines from standard input, each run by redis-cli as its input (so
"\\xff" escapes write bytes), answering "ready" or "failed: MESSAGE".
When standard input closes the server is stopped and the directory removed.
"""

from __future__ import annotations

import pathlib
import secrets
import shutil
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
from loopback_server import ChildServer, answer, free_port, serve, test_certificates  # noqa: E402

# The ACL user "reader" with the password "reader-pw"; the rest seeds keys.
SEED = r"""
ACL SETUSER reader on >reader-pw ~* &* +@all
SET greeting "hello"
HSET user:1 name "Ada" lang "en"
ZADD board 1.5 a inf b -inf c
SET bin "\xff"
SET crlf "a\r\nb\x00c"
RPUSH list x y
SET scan:1 1
SET scan:2 2
SET scan:3 3
SELECT 3
SET only-in-3 "three"
"""


# The Redis source's keys, in database 5.
SOURCE_SEED = pathlib.Path(__file__).with_name("source_seed.redis")


def run(*command: str, text: str | None = None) -> subprocess.CompletedProcess:
    return subprocess.run(list(command), input=text, capture_output=True, text=True)


class Server(ChildServer):
    def __init__(self) -> None:
        super().__init__("nilvo-redis-")
        self.password = secrets.token_hex(12)
        self.tls_port = 0

    def cli(self, text: str) -> str | None:
        done = run("redis-cli", "-h", "127.0.0.1", "-p", str(self.port), "-a", self.password, "--no-auth-warning",
                   text=text)
        out = (done.stdout + done.stderr).strip()
        if done.returncode != 0 or "ERR" in out:
            return out.replace("\n", " ") or "redis-cli failed"
        return None

    def start(self) -> str | None:
        if shutil.which("redis-server") is None or shutil.which("redis-cli") is None:
            return "redis-server and redis-cli are not installed (Debian package redis-server)"
        failed = test_certificates(self.dir)
        if failed:
            return failed
        last = ""
        for _ in range(8):  # another test may take a port between the probe and the start
            self.port, self.tls_port = free_port(), free_port()
            self.process = subprocess.Popen(
                ["redis-server", "--bind", "127.0.0.1", "127.0.0.2", "--port", str(self.port),
                 "--tls-port", str(self.tls_port), "--tls-cert-file", self.path("server.crt"),
                 "--tls-key-file", self.path("server.key"), "--tls-ca-cert-file", self.path("ca.crt"),
                 "--tls-auth-clients", "no", "--requirepass", self.password, "--save", "", "--appendonly", "no",
                 "--dir", self.dir, "--daemonize", "no", "--logfile", self.path("log")],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            for _ in range(100):
                if self.process.poll() is not None:
                    break
                ping = run("redis-cli", "-h", "127.0.0.1", "-p", str(self.port), "-a", self.password,
                           "--no-auth-warning", "PING")
                if ping.stdout.strip() == "PONG":
                    return self.cli(SEED + SOURCE_SEED.read_text(encoding="utf-8"))
                time.sleep(0.05)
            self.stop_process()
            with open(self.path("log"), encoding="utf-8", errors="replace") as log:
                last = log.read().strip().splitlines()[-1:] or ["redis-server did not start"]
                last = last[0]
        return "redis-server: " + last


def main() -> int:
    server = Server()

    def handle(line: str) -> None:
        failed = server.cli(line)
        answer("ready" if failed is None else "failed: " + failed)

    return serve(server, lambda: f"{server.tls_port} {server.dir} {server.password}", handle)


if __name__ == "__main__":
    sys.exit(main())
