"""The LDAP source over the tests' loopback slapd (nilvo-ldap/tests/server),
loaded with 5,000 and then 50,000 people under ou=people: the listing
/ou=people/* with one attribute of each, beside ldapsearch (ldap-utils) asking
for the same one-level search, once for that attribute only and once for "*"
and "+" as the source does, so the ratios and the linearity show. Prints
figures; never run in CI. Run with the project's venv:
  .venv/bin/python bench/ldap_list.py
"""

import pathlib
import subprocess
import sys
import time

import nilvo

SERVER = pathlib.Path(__file__).resolve().parents[1] / "nilvo-ldap" / "tests" / "server" / "slapd_server.py"
BASE = "dc=example,dc=org"


def best_of(runs, work):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        work()
        seconds = time.perf_counter() - start
        best = seconds if best is None else min(best, seconds)
    return best


def main():
    print("entries  nilvo s  ldapsearch uid s  ratio  ldapsearch * + s  ratio")
    for count in (5_000, 50_000):
        server = subprocess.Popen([sys.executable, str(SERVER), "--people", str(count)], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        port = int(server.stdout.readline() or 0)
        reason = server.stdout.readline().strip()
        try:
            if not port:
                sys.exit(f"no slapd: {reason}")
            uids = []

            target = f"ldap://cn=reader,{BASE}:secret@127.0.0.1:{port}/{BASE}"

            def ours():
                uids[:] = nilvo.open(target).values('/"ou=people"/*::uid')

            def peer(*attributes):
                subprocess.run(["ldapsearch", "-x", "-LLL", "-H", f"ldap://127.0.0.1:{port}", "-D", f"cn=reader,{BASE}",
                                "-w", "secret", "-s", "one", "-b", f"ou=people,{BASE}", *attributes], check=True,
                               stdout=subprocess.DEVNULL)

            mine = best_of(3, ours)
            assert len(uids) == count, len(uids)
            one = best_of(3, lambda: peer("uid"))
            every = best_of(3, lambda: peer("*", "+"))
            print(f"{count:>7}  {mine:7.3f}  {one:16.3f}  {mine / one:5.2f}  {every:16.3f}  {mine / every:5.2f}")
        finally:
            server.stdin.close()
            server.wait()


if __name__ == "__main__":
    main()
