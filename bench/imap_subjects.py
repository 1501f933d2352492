"""The IMAP source over the tests' loopback dovecot (nilvo-imap/tests/server),
its INBOX holding 500 and then 2,000 messages: the subjects of all messages
(/INBOX/*::subject, two curl runs per header block of an unread message),
beside a shell loop running the same curl header fetches, so the ratio and the
linearity show. Prints figures; never run in CI. Run with the project's venv:
  .venv/bin/python bench/imap_subjects.py
"""

import os
import pathlib
import subprocess
import sys
import time

import nilvo

SERVER = pathlib.Path(__file__).resolve().parents[1] / "nilvo-imap" / "tests" / "server" / "dovecot_server.py"

# The peer: the curl runs the source makes per unread message, with the same
# arguments: the header section by its URL, then the message made unseen again.
LOOP = """printf 'user = "tester:secret"\\n' > "$CONFIG"
i=1
while [ "$i" -le "$COUNT" ]; do
  curl -s --url "$URL;UID=$i;SECTION=HEADER" -K "$CONFIG" > /dev/null
  curl -s --url "$URL" -K "$CONFIG" -X "UID STORE $i -FLAGS.SILENT (\\\\Seen)" > /dev/null
  i=$((i + 1))
done
"""


def timed(work):
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def main():
    os.environ["NILVO_IMAP_USER"] = "tester"
    os.environ["NILVO_IMAP_PASS"] = "secret"
    print("messages  nilvo s  curl loop s  ratio")
    for count in (500, 2_000):
        server = subprocess.Popen([sys.executable, str(SERVER), "--messages", str(count)], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        port = int(server.stdout.readline() or 0)
        details = server.stdout.readline().strip()
        try:
            if not port:
                sys.exit(f"no dovecot: {details}")
            subjects = []

            def ours():
                subjects[:] = nilvo.open(f"imap://127.0.0.1:{port}/INBOX").values("/INBOX/*::subject")

            def peer():
                subprocess.run(["sh", "-c", LOOP], check=True, env={
                    **os.environ, "URL": f"imap://127.0.0.1:{port}/INBOX", "COUNT": str(count),
                    "CONFIG": details.split(" ", 1)[1] + "/bench.netrc"})

            mine = timed(ours)
            assert len(subjects) == count, len(subjects)
            loop = timed(peer)
            print(f"{count:>8}  {mine:7.3f}  {loop:11.3f}  {mine / loop:5.2f}")
        finally:
            server.stdin.close()
            server.wait()


if __name__ == "__main__":
    main()
