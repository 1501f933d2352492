"""A throwaway PostgreSQL server on 127.0.0.1 for the tests of the Postgres source.

Run as a program: makes a fresh cluster in a new temporary directory (user
"tester", scram-sha-256 logins, a random password), starts it on a free port
with its socket in that directory, and prints the port on the first line and
the password on the second (when none could be started: "0", then the reason).
It then reads commands from standard input, one a
line, answering each "ready" or "failed: MESSAGE":

  createdb NAME        a new database
  sql NAME TEXT        TEXT (one line, any number of statements) run by psql in NAME
  statements NAME      the statements clients ran in NAME since the last such command,
                       answered "ready" and each statement after a tab

When standard input closes (the test process ended, however it ended) the
server is stopped and the directory removed. Running as root, the server's own commands run
as the user postgres, since the server refuses root.
"""

from __future__ import annotations

import glob
import os
import pathlib
import secrets
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
from loopback_server import answer, free_port, serve  # noqa: E402


def server_bin_dir() -> str | None:
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"), key=lambda p: int(p.split("/")[4]) if p.split("/")[4].isdigit() else 0)
    if found:
        return os.path.dirname(found[-1])
    initdb = shutil.which("initdb")
    return os.path.dirname(initdb) if initdb else None


class Server:
    def __init__(self, bin_dir: str):
        self.bin_dir = bin_dir
        self.as_root = os.geteuid() == 0
        self.dir = tempfile.mkdtemp(prefix="nilvo-pg-")
        self.data = os.path.join(self.dir, "data")
        self.password = secrets.token_hex(12)
        self.port = 0
        self.started = False
        self.log_read = 0
        pwfile = os.path.join(self.dir, "pw")
        with open(pwfile, "w") as f:
            f.write(self.password + "\n")
        if self.as_root:
            shutil.chown(self.dir, "postgres", "postgres")
            shutil.chown(pwfile, "postgres", "postgres")

    def run_server_tool(self, *args: str) -> subprocess.CompletedProcess:
        command = [os.path.join(self.bin_dir, args[0]), *args[1:]]
        if self.as_root:
            command = ["runuser", "-u", "postgres", "--", *command]
        return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True)

    def start(self) -> str | None:
        made = self.run_server_tool("initdb", "-D", self.data, "-U", "tester", "-A", "scram-sha-256",
                                    f"--pwfile={os.path.join(self.dir, 'pw')}", "-E", "UTF8", "--locale=C",
                                    "--no-sync")
        if made.returncode != 0:
            return "initdb: " + (made.stderr or made.stdout).strip()
        failed = self.configure()
        if failed:
            return failed
        last = ""
        for _ in range(8):  # another test may take the port between the probe and the start
            port = free_port()
            options = (f"-c listen_addresses=127.0.0.1 -p {port} -k {self.dir} -c fsync=off"
                       " -c log_statement=all -c log_line_prefix=%d/")
            started = self.run_server_tool("pg_ctl", "-D", self.data, "-o", options, "-l",
                                           os.path.join(self.dir, "log"), "-w", "start")
            if started.returncode == 0:
                self.port = port
                self.started = True
                return None
            last = (started.stderr or started.stdout).strip()
        return "pg_ctl start: " + last

    def configure(self) -> str | None:
        """Run between initdb and the start, with the cluster's files in place; the failure, or None."""
        return None

    def psql(self, database: str, text: str, file: str = "-") -> str | None:
        """TEXT (or the file FILE) run in the database; the failure, or None."""
        env = dict(os.environ, PGPASSWORD=self.password, PGCONNECT_TIMEOUT="30")
        done = subprocess.run([os.path.join(self.bin_dir, "psql"), "-X", "-q", "-v", "ON_ERROR_STOP=1",
                               "-h", "127.0.0.1", "-p", str(self.port), "-U", "tester", "-d", database, "-f", file],
                              input=text, capture_output=True, text=True, env=env)
        if done.returncode != 0:
            return (done.stderr or done.stdout).strip().replace("\n", " ")
        return None

    def statements(self, database: str) -> list[str]:
        """The statements logged for the database since the last call."""
        with open(os.path.join(self.dir, "log"), encoding="utf-8", errors="replace") as log:
            log.seek(self.log_read)
            text = log.read()
            self.log_read = log.tell()
        found = []
        for line in text.splitlines():
            head = f"{database}/LOG:  "
            if not line.startswith(head):
                continue
            kind, _, sql = line[len(head):].partition(": ")
            if kind == "statement" or kind.startswith("execute "):
                found.append(sql)
        return found

    def stop(self) -> None:
        if self.started:
            self.run_server_tool("pg_ctl", "-D", self.data, "-m", "fast", "-w", "stop")
            self.started = False
        shutil.rmtree(self.dir, ignore_errors=True)


def command_handler(server: Server, more: dict | None = None):
    """The handler of the commands above; `more` maps further command words to
    functions of the rest of the line that give the failure, or None."""
    def handle(line: str) -> None:
        word, _, rest = line.rstrip("\n").partition(" ")
        if word == "createdb":
            failure = server.psql("postgres", f'CREATE DATABASE "{rest}"')
        elif word == "statements":
            answer("\t".join(["ready", *server.statements(rest)]))
            return
        elif word == "sql":
            database, _, text = rest.partition(" ")
            failure = server.psql(database, text)
        elif more and word in more:
            failure = more[word](rest)
        else:
            failure = f"unknown command {word!r}"
        answer("ready" if failure is None else "failed: " + failure)

    return handle


def no_server_reason() -> str | None:
    if server_bin_dir() is None or shutil.which("runuser") is None and os.geteuid() == 0:
        return "the PostgreSQL server programs (initdb, pg_ctl) are not installed"
    return None


def main() -> int:
    reason = no_server_reason()
    if reason:
        answer("0")
        answer(reason)
        return 0
    server = Server(server_bin_dir())
    return serve(server, lambda: server.password, command_handler(server))


if __name__ == "__main__":
    sys.exit(main())
