"""What `import nilvo` and a first query over a small JSON text add to
Python's start.

Runs `python -c pass` and `python -c 'import nilvo; nilvo.loads(...).values(...)'`
with the interpreter given (the one this script runs under by default) and
prints, for each and for their difference:
  - instructions, counted by callgrind (when valgrind is on PATH), the
    figure that stays steady on a busy machine;
  - the median and the least wall time of fresh processes;
  - the dynamic loader's figures (LD_DEBUG=statistics): symbol lookups,
    relocations, those served from its cache, and the shared objects loaded.

    python3 bench/import_cost.py [runs] [python]

Runs the nilvo installed in that interpreter (the wheel); nothing here
asserts a speed. Run it on a quiet machine for the wall times.
"""

from __future__ import annotations

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FIRST_QUERY = 'import nilvo; nilvo.loads(\'{"a":1}\', "json").values("/a")'
PROGRAMS = {"python -c pass": "pass", "import + first query": FIRST_QUERY}


def instructions(python: str, code: str) -> int | None:
    if shutil.which("valgrind") is None:
        return None
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        done = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", python, "-c", code],
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise SystemExit(done.stderr)
        found = re.search(r"Collected : (\d+)", done.stderr)
        return int(found.group(1)) if found else None


def wall_ms(python: str, code: str, runs: int) -> tuple[float, float]:
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run([python, "-c", code], check=True)
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times), min(times)


def loader(python: str, code: str) -> dict[str, int]:
    env = dict(os.environ, LD_DEBUG="statistics,files")
    done = subprocess.run([python, "-c", code], capture_output=True, text=True, env=env, check=True)
    figures = {"objects": len(set(re.findall(r"file=(\S+) \[0\];  needed by", done.stderr)))}
    # The last block is the process's whole count.
    for key, label in (("lookups", "final number of relocations"),
                       ("cached", "final number of relocations from cache")):
        values = re.findall(rf"{label}: (\d+)", done.stderr)
        figures[key] = int(values[-1]) if values else 0
    return figures


def main(argv: list[str]) -> None:
    runs = int(argv[0]) if argv else 20
    python = argv[1] if len(argv) > 1 else sys.executable
    rows = {}
    for name, code in PROGRAMS.items():
        rows[name] = {"instructions": instructions(python, code), **loader(python, code)}
        rows[name]["median"], rows[name]["least"] = wall_ms(python, code, runs)
    base, full = rows["python -c pass"], rows["import + first query"]
    rows["difference"] = {key: (None if full[key] is None else full[key] - base[key]) for key in full}
    print(f"{'':22} {'instructions':>13} {'median ms':>10} {'least ms':>9} {'lookups':>8} {'cached':>7} {'objects':>8}")
    for name, row in rows.items():
        count = "n/a" if row["instructions"] is None else f"{row['instructions'] / 1e6:.2f} M"
        print(f"{name:22} {count:>13} {row['median']:>10.2f} {row['least']:>9.2f} {row['lookups']:>8}"
              f" {row['cached']:>7} {row['objects']:>8}")


if __name__ == "__main__":
    main(sys.argv[1:])
