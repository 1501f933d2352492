"""A throwaway IMAP server on 127.0.0.1 for the tests of the IMAP source.

Run as a program: makes a temporary directory with a CA and a server
certificate (by the openssl command), writes the mailbox as Maildir files with
their UIDs fixed by a dovecot-uidlist per folder (INBOX, "Sent Items" and
INBOX/Sub; a latin-1 message declaring its charset; a Date with +0200), and a
private dovecot configuration (passwd-file user "tester" with the password
"secret", base, state and log paths in the directory), then runs dovecot in
the foreground with one imap and one imaps listener. It prints the imap port
on the first line and "IMAPS_PORT DIRECTORY" on the second (when none could
be started: "0", then the reason). The CA is DIRECTORY/ca.crt.

With "--messages N" INBOX holds N messages instead (for the benchmark); with
NILVO_DOVECOT_MAIL=large in the environment it holds what a trace-bound
reader loses (written by Python's email package): a 6 MB message with an
attachment, a body holding a NUL, encoded header words, a folder named in
modified UTF-7 and a folder of 20,000 messages. It
then waits until standard input closes, stops the server and removes the
directory. Run as root, dovecot's own processes take its package's accounts
and the mail belongs to nobody, as dovecot refuses root for both.
"""

from __future__ import annotations

import argparse
import grp
import os
import pathlib
import pwd
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
from loopback_server import answer, free_port, serve, stop_child, test_certificates  # noqa: E402

DOVECOT = shutil.which("dovecot") or "/usr/sbin/dovecot"

# (folder, uid, bytes); the folder "INBOX/Sub" is a child of INBOX.
MAIL = [
    ("INBOX", 1, b"Subject: Hello\r\nDate: Tue, 1 Jul 2003 10:52:37 +0200\r\n\r\na\r\nb\rc"),
    ("INBOX", 2, b"Subject: Invoice\r\nFrom: shop@example.org\r\n\r\nsecond\r\n"),
    ("INBOX", 7, b"Subject: caf\xe9\r\nContent-Type: text/plain; charset=iso-8859-1\r\n\r\nplain\r\n"),
    ("Sent Items", 4, b"Subject: sent\r\n\r\nx\r\n"),
    ("INBOX/Sub", 9, b"Subject: deep\r\n\r\ny\r\n"),
]


def generated(count: int) -> list[tuple[str, int, bytes]]:
    return [("INBOX", n, f"Subject: message {n}\r\nDate: 1 Jan 2024 00:00:{n % 60:02d} +0000\r\n\r\nbody {n}\r\n".encode())
            for n in range(1, count + 1)]


def large() -> list[tuple[str, int, bytes]]:
    from email.message import EmailMessage

    big = EmailMessage()
    big["Subject"] = "=?utf-8?q?Gro=C3=9Fe_Datei?="
    big.set_content("the attachment follows\n")
    big.add_attachment(bytes(range(256)) * (4_500_000 // 256), maintype="application", subtype="octet-stream",
                       filename="data.bin")
    mail = [
        ("INBOX", 1, big.as_bytes().replace(b"\n", b"\r\n")),
        ("INBOX", 2, b"Subject: =?iso-8859-1?q?caf=E9?= =?utf-8?b?w6k=?=\r\n\r\nbefore\0after\r\n"),
        ("Entw&APw-rfe", 1, b"Subject: draft\r\n\r\nd\r\n"),
    ]
    return mail + [("Many", n, f"Subject: {n}\r\n\r\n{n}\r\n".encode()) for n in range(1, 20_001)]


CONFIG = """base_dir = {d}/run
state_dir = {d}/state
log_path = {d}/dovecot.log
protocols = imap
listen = 127.0.0.1
ssl = yes
ssl_cert = <{d}/server.crt
ssl_key = <{d}/server.key
disable_plaintext_auth = no
auth_mechanisms = plain login
default_internal_user = {internal_user}
default_internal_group = {internal_group}
default_login_user = {login_user}
first_valid_uid = 0
mail_location = maildir:{d}/mail:LAYOUT=fs:INBOX={d}/mail/INBOX
namespace inbox {{
  inbox = yes
  separator = /
}}
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {d}/passwd
}}
userdb {{
  driver = passwd-file
  args = username_format=%u {d}/passwd
}}
service imap-login {{
  chroot =
  inet_listener imap {{
    address = 127.0.0.1
    port = {port}
  }}
  inet_listener imaps {{
    address = 127.0.0.1
    port = {tls_port}
    ssl = yes
  }}
}}
service anvil {{
  chroot =
}}
service stats {{
  unix_listener stats-writer {{
    mode = 0666
  }}
}}
protocol imap {{
  mail_max_userip_connections = 1000
}}
"""


class Server:
    def __init__(self, mail: list[tuple[str, int, bytes]]) -> None:
        self.dir = tempfile.mkdtemp(prefix="nvimap")
        os.chmod(self.dir, 0o755)
        self.mail = mail
        self.port = 0
        self.tls_port = 0
        self.process: subprocess.Popen | None = None

    def path(self, name: str) -> str:
        return os.path.join(self.dir, name)

    def write_mail(self, uid: int, gid: int) -> None:
        folders: dict[str, list[int]] = {}
        for folder, number, data in self.mail:
            at = pathlib.Path(self.dir, "mail", folder)
            for sub in ("cur", "new", "tmp"):
                (at / sub).mkdir(parents=True, exist_ok=True)
            (at / "cur" / f"m{number}:2,").write_bytes(data)
            folders.setdefault(folder, []).append(number)
        for folder, numbers in folders.items():
            lines = "".join(f"{n} :m{n}\n" for n in numbers)
            pathlib.Path(self.dir, "mail", folder, "dovecot-uidlist").write_text(
                f"3 V1700000000 N{max(numbers) + 1}\n{lines}")
        for root, dirs, files in os.walk(self.path("mail")):
            for name in dirs + files:
                os.chown(os.path.join(root, name), uid, gid)
        os.chown(self.path("mail"), uid, gid)

    def start(self) -> str | None:
        if not os.access(DOVECOT, os.X_OK):
            return "dovecot is not installed (Debian package dovecot-imapd)"
        failed = test_certificates(self.dir)
        if failed:
            return failed
        for sub in ("run", "state", "mail"):
            os.mkdir(self.path(sub))
        root = os.geteuid() == 0
        uid, gid = (65534, 65534) if root else (os.getuid(), os.getgid())
        self.write_mail(uid, gid)
        with open(self.path("passwd"), "w") as passwd:
            passwd.write(f"tester:{{PLAIN}}secret:{uid}:{gid}::{self.path('mail')}\n")
        me = pwd.getpwuid(os.getuid()).pw_name
        my_group = grp.getgrgid(os.getgid()).gr_name
        last = "dovecot did not start"
        for _ in range(8):  # another test may take a port between the probe and the start
            self.port, self.tls_port = free_port(), free_port()
            with open(self.path("dovecot.conf"), "w") as config:
                config.write(CONFIG.format(d=self.dir, port=self.port, tls_port=self.tls_port,
                                           internal_user="dovecot" if root else me,
                                           internal_group="dovecot" if root else my_group,
                                           login_user="dovenull" if root else me))
            self.process = subprocess.Popen([DOVECOT, "-F", "-c", self.path("dovecot.conf")],
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.PIPE, text=True)
            for _ in range(100):
                if self.process.poll() is not None:
                    last = "dovecot: " + (self.process.stderr.read() or "exited").strip().replace("\n", " ")
                    break
                probe = subprocess.run(["curl", "-s", "-m", "2", "--url", f"imap://127.0.0.1:{self.port}/",
                                        "-u", "tester:secret", "-X", "NOOP"], capture_output=True)
                if probe.returncode == 0:
                    return None
                time.sleep(0.05)
            self.stop_process()
        return last

    def stop_process(self) -> None:
        stop_child(self.process)
        self.process = None

    def stop(self) -> None:
        self.stop_process()
        shutil.rmtree(self.dir, ignore_errors=True)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--messages", type=int, default=0)
    arguments = parser.parse_args()
    mail = large() if os.environ.get("NILVO_DOVECOT_MAIL") == "large" else MAIL
    server = Server(generated(arguments.messages) if arguments.messages else mail)
    return serve(server, lambda: f"{server.tls_port} {server.dir}", lambda line: answer("ready"))


if __name__ == "__main__":
    sys.exit(main())
