"""Opening an mbox file and listing its subjects, against the standard
library's mailbox module doing the same.

The file holds N messages of about 2 KB each (100,000 by default), written
here: a few header fields, some with encoded words, and a body of plain
lines. Prints the median of three runs, each in a fresh process, for
`nilvo.open("mail:FILE").values("/*::subject")` and for a script that walks
`mailbox.mbox(FILE)` and reads each message's Subject (the peer a user would
write), their ratio, and nilvo's time per message at a tenth of N and at N,
which stays flat when the reading is linear.

    python3 bench/mbox_open.py [messages]

Runs the nilvo installed in the interpreter (the wheel); nothing here asserts
a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

NILVO = """
import sys, nilvo
subjects = nilvo.open("mail:" + sys.argv[1]).values("/*::subject")
print(len(subjects))
"""

PEER = """
import sys, mailbox
subjects = [message["Subject"] for message in mailbox.mbox(sys.argv[1], create=False)]
print(len(subjects))
"""


def write_mbox(path: pathlib.Path, count: int) -> None:
    body = "".join(f"Line {i} of a body that is long enough to matter, in plain words.\n" for i in range(28))
    with path.open("w", encoding="utf-8") as out:
        for n in range(count):
            subject = f"=?utf-8?q?Re:_plans_caf=C3=A9_{n}?=" if n % 3 == 0 else f"Plans number {n}"
            out.write(f"From sender{n}@example.org Tue Jan  2 10:00:00 2024\n"
                      f"From: Sender {n} <sender{n}@example.org>\nTo: team@example.org\n"
                      f"Subject: {subject}\nMessage-ID: <m{n}@example.org>\n"
                      f"In-Reply-To: <m{max(n - 1, 0)}@example.org>\n"
                      f"Date: Tue, 2 Jan 2024 10:{n % 60:02d}:00 +0100\n\n{body}\n")


def median_seconds(script: str, path: pathlib.Path) -> float:
    times = []
    for _ in range(3):
        start = time.perf_counter()
        done = subprocess.run([sys.executable, "-c", script, str(path)], capture_output=True, text=True)
        times.append(time.perf_counter() - start)
        if done.returncode != 0:
            raise SystemExit(done.stderr)
    return statistics.median(times)


def main() -> None:
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    with tempfile.TemporaryDirectory() as scratch:
        small = pathlib.Path(scratch) / "small.mbox"
        large = pathlib.Path(scratch) / "large.mbox"
        write_mbox(small, count // 10)
        write_mbox(large, count)
        size = large.stat().st_size / 1e6
        ours = median_seconds(NILVO, large)
        peer = median_seconds(PEER, large)
        ours_small = median_seconds(NILVO, small)
        print(f"mbox of {count} messages, {size:.0f} MB")
        print(f"  nilvo open + subjects   {ours:8.3f} s")
        print(f"  mailbox module          {peer:8.3f} s   ratio {peer / ours:.2f}x")
        print(f"  nilvo per message: {ours_small / (count // 10) * 1e6:.2f} us at {count // 10}, "
              f"{ours / count * 1e6:.2f} us at {count}")


if __name__ == "__main__":
    main()
