"""Lingvo DSL dictionaries read through tasvu:, plain and dictzip-compressed.

Generates dictionaries of 10,000 and 100,000 cards (headwords with part of
speech, two numbered translations and an example), compresses each with
dictzip, and prints the best of three runs of `nilvo.open("tasvu:FILE")`
with a count of the entries for the plain and the compressed file, the time
per 10,000 cards (flat when the reading is linear), the decompression alone
(the compressed read minus the plain one) beside `gzip -dc` of the same file
(the peer), and the peak resident memory of one compressed read in a child
process.

    python3 bench/dsl_read.py [cards ...]

Runs the nilvo installed in the interpreter (the wheel); nothing here asserts
a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import tempfile
import time

import nilvo

CHILD = """
def hwm():
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) * 1024
import sys
import nilvo
nilvo.open("tasvu:" + sys.argv[1]).values("//entry @| count")
print(hwm())
"""


def dictionary(cards: int) -> str:
    parts = ['#NAME "Bench"\n#INDEX_LANGUAGE "English"\n#CONTENTS_LANGUAGE "Russian"\n\n']
    for k in range(cards):
        parts.append(
            f"word{k}\n\t[p]сущ.[/p]\n\t1. [trn]перевод {k}[/trn]\n\t2. [trn]значение {k}[/trn]\n"
            f"\t[m2][ex]the word{k} in use[/ex]\n\n"
        )
    return "".join(parts)


def best_of_three(run) -> float:
    best = None
    for _ in range(3):
        start = time.perf_counter()
        run()
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    return best


def main() -> None:
    sizes = [int(a) for a in sys.argv[1:]] or [10_000, 100_000]
    dictzip = shutil.which("dictzip")
    gzip = shutil.which("gzip")
    with tempfile.TemporaryDirectory() as tmp:
        for cards in sizes:
            plain = os.path.join(tmp, f"d{cards}.dsl")
            with open(plain, "w", encoding="utf-8") as out:
                out.write(dictionary(cards))
            packed = os.path.join(tmp, f"z{cards}.dsl")
            shutil.copy(plain, packed)
            subprocess.run([dictzip, packed], check=True)
            packed += ".dz"
            plain_time = best_of_three(lambda: nilvo.open("tasvu:" + plain).values("//entry @| count"))
            packed_time = best_of_three(lambda: nilvo.open("tasvu:" + packed).values("//entry @| count"))
            peer = best_of_three(lambda: subprocess.run([gzip, "-dc", packed], check=True, stdout=subprocess.DEVNULL))
            out = subprocess.run([sys.executable, "-c", CHILD, packed], check=True, capture_output=True, text=True)
            peak = int(out.stdout.strip())
            print(
                f"{cards} cards ({os.path.getsize(plain) / 2**20:.1f} MiB, {os.path.getsize(packed) / 2**20:.1f} MiB "
                f"packed): plain {plain_time:.3f} s ({plain_time / cards * 10000 * 1000:.1f} ms per 10,000), "
                f"dictzip {packed_time:.3f} s, decompression about {packed_time - plain_time:.3f} s, "
                f"gzip -dc {peer:.3f} s; peak {peak / 2**20:.0f} MiB",
                flush=True,
            )


if __name__ == "__main__":
    main()
