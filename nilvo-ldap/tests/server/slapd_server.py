"""A throwaway LDAP server on 127.0.0.1 for the tests of the LDAP source.

Run as a program: makes a temporary directory with a CA and a server
certificate for "localhost" and 127.0.0.1 (by the openssl command), writes a
private slapd configuration (an mdb database for dc=example,dc=org, anonymous
binds refused but anonymous reads allowed, a size limit of 5, ACLs hiding
ou=hidden, refusing searches under ou=locked and the object classes of
cn=quiet), loads the entries of DIRECTORY below with slapadd and starts slapd
with one plain and one "ldaps" listener. It prints the plain port on the
first line and "TLS_PORT DIRECTORY" on the second (when none could be
started: "0", then the reason). The CA is DIRECTORY/ca.crt. The reader binds
as cn=reader,dc=example,dc=org with the password "secret".

With "--people N" it loads N person entries under ou=people instead (for the
benchmark) and sets no size limit (slapd would stop at 500). It then waits until standard input closes,
stops the server and removes the directory.
"""

from __future__ import annotations

import argparse
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
from loopback_server import answer, free_port, stop_child, serve, test_certificates  # noqa: E402

SLAPD = "/usr/sbin/slapd"
SLAPADD = "/usr/sbin/slapadd"

BASE = "dc=example,dc=org"

# The base, the reader and ou=people, in both sets of entries.
HEAD = f"""dn: {BASE}
objectClass: dcObject
objectClass: organization
dc: example
o: Example

dn: cn=reader,{BASE}
objectClass: organizationalRole
objectClass: simpleSecurityObject
cn: reader
userPassword: secret

dn: ou=people,{BASE}
objectClass: organizationalUnit
ou: people

"""

# A 6-byte JPEG start: not UTF-8, so the photo is a binary attribute.
PHOTO = "/9j/4AAQ"

DIRECTORY = HEAD + f"""dn: uid=ann,ou=people,{BASE}
objectClass: inetOrgPerson
uid: ann
cn: Ann
sn: A
mail: ann@example.org
mail: ann.a@example.org
manager: uid=bob,ou=people,{BASE}

dn: uid=bob,ou=people,{BASE}
objectClass: inetOrgPerson
uid: bob
cn: Bob
sn: B
mail: bob@example.org
jpegPhoto:: {PHOTO}
seeAlso: uid=bob,ou=people,{BASE}

dn: uid=carl,ou=people,{BASE}
objectClass: inetOrgPerson
uid: carl
cn: Carl
sn: C
seeAlso: uid=ann,ou=people,{BASE}
manager: uid=ann,ou=people,{BASE}

dn: cn=Doe\\, Ann,ou=people,{BASE}
objectClass: person
cn: Doe, Ann
sn: Doe

dn: cn=quiet,ou=people,{BASE}
objectClass: person
cn: quiet
sn: Q

dn: ou=groups,{BASE}
objectClass: organizationalUnit
ou: groups

dn: cn=team,ou=groups,{BASE}
objectClass: groupOfNames
cn: team
member: uid=ann,ou=people,{BASE}
member: uid=ghost,ou=people,{BASE}
member: UID=Bob,OU=People,DC=example,DC=org
owner: cn=odd(1)*\\5c,ou=groups,{BASE}

dn: cn=odd(1)*\\5c,ou=groups,{BASE}
objectClass: groupOfNames
cn: odd(1)*\\
member: uid=carl,ou=people,{BASE}

dn: cn=plain,ou=groups,{BASE}
objectClass: groupOfNames
cn: plain
member: cn=odd(1)*,ou=groups,{BASE}

dn: ou=big,{BASE}
objectClass: organizationalUnit
ou: big

""" + "".join(f"""dn: cn=b{n},ou=big,{BASE}
objectClass: device
cn: b{n}

""" for n in range(1, 7)) + f"""dn: ou=locked,{BASE}
objectClass: organizationalUnit
ou: locked

dn: cn=inside,ou=locked,{BASE}
objectClass: device
cn: inside

dn: ou=hidden,{BASE}
objectClass: organizationalUnit
ou: hidden
"""

# Order matters: slapd takes the first "to" clause that matches.
ACCESS = f"""
access to dn.base="ou=hidden,{BASE}" attrs=entry by * =sd
access to dn.subtree="ou=hidden,{BASE}" by * none
access to dn.base="ou=locked,{BASE}" attrs=entry by * =rd
access to dn.base="cn=quiet,ou=people,{BASE}" attrs=objectClass by * =s
access to attrs=userPassword by anonymous auth by self auth by * none
access to * by * read
"""


def people(count: int) -> str:
    return HEAD + "".join(f"""dn: uid=u{n},ou=people,{BASE}
objectClass: inetOrgPerson
uid: u{n}
cn: User {n}
sn: U{n}
mail: u{n}@example.org

""" for n in range(count))


def run(*command: str) -> subprocess.CompletedProcess:
    return subprocess.run(list(command), capture_output=True, text=True, stdin=subprocess.DEVNULL)


class Server:
    def __init__(self, people_count: int | None) -> None:
        self.dir = tempfile.mkdtemp(prefix="nilvo-ldap-")
        self.people = people_count
        self.port = 0
        self.tls_port = 0
        self.process: subprocess.Popen | None = None

    def path(self, name: str) -> str:
        return os.path.join(self.dir, name)

    def configuration(self) -> None:
        os.mkdir(self.path("db"))
        schemas = "".join(f"include /etc/ldap/schema/{name}.schema\n"
                          for name in ("core", "cosine", "inetorgperson", "nis"))
        limits = "sizelimit unlimited\n" if self.people is not None else "sizelimit 5\n"
        with open(self.path("slapd.conf"), "w") as conf:
            conf.write(f"""{schemas}
pidfile {self.path("slapd.pid")}
argsfile {self.path("slapd.args")}
modulepath /usr/lib/ldap
moduleload back_mdb
disallow bind_anon
{limits}TLSCACertificateFile {self.path("ca.crt")}
TLSCertificateFile {self.path("server.crt")}
TLSCertificateKeyFile {self.path("server.key")}

database mdb
maxsize 1073741824
suffix "{BASE}"
rootdn "cn=admin,{BASE}"
directory {self.path("db")}
{ACCESS}
""")
        with open(self.path("data.ldif"), "w") as data:
            data.write(DIRECTORY if self.people is None else people(self.people))

    def start(self) -> str | None:
        if not (os.access(SLAPD, os.X_OK) and os.access(SLAPADD, os.X_OK)):
            return "slapd is not installed (Debian package slapd)"
        failed = test_certificates(self.dir)
        if failed:
            return failed
        self.configuration()
        loaded = run(SLAPADD, "-q", "-f", self.path("slapd.conf"), "-l", self.path("data.ldif"))
        if loaded.returncode != 0:
            return "slapadd: " + (loaded.stderr or loaded.stdout).strip().replace("\n", " ")
        last = ""
        for _ in range(8):  # another test may take a port between the probe and the start
            self.port, self.tls_port = free_port(), free_port()
            urls = f"ldap://127.0.0.1:{self.port}/ ldaps://127.0.0.1:{self.tls_port}/"
            # Its log goes to a file: a pipe nobody reads would stall it once full.
            with open(self.path("log"), "w") as log:
                self.process = subprocess.Popen(
                    [SLAPD, "-f", self.path("slapd.conf"), "-h", urls, "-d", "0"],
                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log)
            for _ in range(200):
                if self.process.poll() is not None:
                    break
                if self.listening():
                    return None
                time.sleep(0.05)
            last = self.stop_process() or "slapd did not start"
        return "slapd: " + last

    def listening(self) -> bool:
        for port in (self.port, self.tls_port):
            with socket.socket() as probe:
                probe.settimeout(0.2)
                if probe.connect_ex(("127.0.0.1", port)) != 0:
                    return False
        return True

    def stop_process(self) -> str:
        reason = ""
        if self.process is not None:
            stop_child(self.process)
            with open(self.path("log"), encoding="utf-8", errors="replace") as log:
                lines = log.read().strip().splitlines()
            reason = lines[-1] if lines else ""
        self.process = None
        return reason

    def stop(self) -> None:
        self.stop_process()
        shutil.rmtree(self.dir, ignore_errors=True)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--people", type=int)
    server = Server(parser.parse_args().people)
    return serve(server, lambda: f"{server.tls_port} {server.dir}", lambda line: answer("ready"))


if __name__ == "__main__":
    sys.exit(main())
