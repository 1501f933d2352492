"""PROIEL treebanks read through lit: and corpus: — time and memory per file byte.

Generates PROIEL files of about 4, 16 and 37 MB with bench/data/make_proiel.py
(divisions of sentences of tokens with every attribute a real export carries)
and prints, for each route, the best of three runs of `nilvo.open(ROUTE:FILE)`
with a count of the tokens (the read, the import, the model, its tiers), the
time per MiB (flat when the reading is linear), and, from one such read in a
child process, the peak resident memory, what stays resident once the model
is built and what after a first query (whose working pages stay with the
process), each over the module alone and as a multiple of the file.

    python3 bench/lit_read.py [megabytes ...]

Runs the nilvo installed in the interpreter (the wheel); nothing here asserts
a speed. To compare two builds, run it under each interpreter in turn in the
same minutes.
"""

from __future__ import annotations

import os
import subprocess
import sys
import tempfile

import nilvo
from timing import best_seconds

HERE = os.path.dirname(os.path.abspath(__file__))

# The child's own high-water mark and resident set (VmHWM starts afresh at
# exec, unlike ru_maxrss, which keeps the parent's).
STATUS = """
def status(key):
    for line in open("/proc/self/status"):
        if line.startswith(key):
            return int(line.split()[1]) * 1024
"""

CHILD = STATUS + """
import sys
import nilvo
document = nilvo.open(sys.argv[1])
built = status("VmRSS:")
document.values("//token @| count")
print(status("VmHWM:"), built, status("VmRSS:"))
"""

BASELINE = STATUS + """
import nilvo
print(status("VmHWM:"), status("VmRSS:"), status("VmRSS:"))
"""


def child_memory(code: str, *args: str) -> tuple[int, int, int]:
    out = subprocess.run([sys.executable, "-c", code, *args], check=True, capture_output=True, text=True).stdout
    peak, built, queried = out.split()
    return int(peak), int(built), int(queried)


def main() -> None:
    sizes = [float(a) for a in sys.argv[1:]] or [4, 16, 37]
    base_peak, base_kept, _ = child_memory(BASELINE)
    print(f"module alone: peak {base_peak / 2**20:.0f} MiB, resident {base_kept / 2**20:.0f} MiB")
    with tempfile.TemporaryDirectory() as tmp:
        for megabytes in sizes:
            path = os.path.join(tmp, f"treebank{megabytes:g}.proiel.xml")
            subprocess.run([sys.executable, os.path.join(HERE, "data", "make_proiel.py"), "--mb", str(megabytes),
                            "--out", path], check=True)
            size = os.path.getsize(path)
            mib = size / 2**20
            for route in ("lit", "corpus"):
                target = f"{route}:{path}"
                tokens = nilvo.open(target).values("//token @| count")[0]
                took = best_seconds(lambda: nilvo.open(target).values("//token @| count"))
                peak, built, queried = (m - b for m, b in zip(child_memory(CHILD, target),
                                                              (base_peak, base_kept, base_kept)))
                print(f"PROIEL {mib:5.1f} MiB ({tokens} tokens) {route + ':':7} {took:6.3f} s "
                      f"({took / mib * 1000:6.1f} ms/MiB), over the module: peak {peak / 2**20:6.1f} MiB "
                      f"({peak / size:4.1f}x the file), kept once built {built / 2**20:6.1f} MiB ({built / size:4.1f}x), "
                      f"after a query {queried / 2**20:6.1f} MiB ({queried / size:4.1f}x)", flush=True)


if __name__ == "__main__":
    main()
