"""What `import nilvo` and a first query over a small JSON text add to
Python's start.

Runs `python -c pass` and `python -c 'import nilvo; nilvo.loads(...).values(...)'`
with the interpreter given (the one this script runs under by default) and
prints, for each and for their difference:
  - instructions, counted by callgrind (when valgrind is on PATH), the
    figure that stays steady on a busy machine;
  - the median, the 10th percentile and the least wall time of fresh
    processes, the two programs run in turn;
  - the dynamic loader's figures (LD_DEBUG=statistics): symbol lookups,
    relocations, those served from its cache, and the shared objects loaded;
  - for the import, the symbol bindings by the object that asks for them
    (LD_DEBUG=bindings), the largest first: where the lookups go.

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


def wall_ms(python: str, codes: dict[str, str], runs: int) -> dict[str, tuple[float, float, float]]:
    """Median, 10th percentile and least per program, run interleaved so a
    change in the machine's load reaches both alike."""
    times: dict[str, list[float]] = {name: [] for name in codes}
    for _ in range(runs):
        for name, code in codes.items():
            start = time.perf_counter()
            subprocess.run([python, "-c", code], check=True)
            times[name].append((time.perf_counter() - start) * 1000)
    out = {}
    for name, values in times.items():
        values.sort()
        out[name] = (statistics.median(values), values[len(values) // 10], values[0])
    return out


def bindings_by_object(python: str, code: str) -> dict[str, int]:
    """Symbol bindings made while running `code`, by the object whose
    relocation asked for them."""
    env = dict(os.environ, LD_DEBUG="bindings")
    done = subprocess.run([python, "-c", code], capture_output=True, text=True, env=env, check=True)
    counts: dict[str, int] = {}
    for found in re.finditer(r"binding file (\S+) \[\d+\] to ", done.stderr):
        name = found.group(1).rsplit("/", 1)[-1]
        counts[name] = counts.get(name, 0) + 1
    return counts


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
    for name, (median, p10, least) in wall_ms(python, PROGRAMS, runs).items():
        rows[name].update(median=median, p10=p10, least=least)
    base, full = rows["python -c pass"], rows["import + first query"]
    rows["difference"] = {key: (None if full[key] is None else full[key] - base[key]) for key in full}
    print(f"{'':22} {'instructions':>13} {'median ms':>10} {'p10 ms':>7} {'least ms':>9} {'lookups':>8}"
          f" {'cached':>7} {'objects':>8}")
    for name, row in rows.items():
        count = "n/a" if row["instructions"] is None else f"{row['instructions'] / 1e6:.2f} M"
        print(f"{name:22} {count:>13} {row['median']:>10.2f} {row['p10']:>7.2f} {row['least']:>9.2f}"
              f" {row['lookups']:>8} {row['cached']:>7} {row['objects']:>8}")
    before = bindings_by_object(python, PROGRAMS["python -c pass"])
    after = bindings_by_object(python, PROGRAMS["import + first query"])
    added = {name: count - before.get(name, 0) for name, count in after.items() if count > before.get(name, 0)}
    print("\nbindings the import adds, by the object asking:")
    for name, count in sorted(added.items(), key=lambda item: -item[1])[:12]:
        print(f"  {count:>7}  {name}")


if __name__ == "__main__":
    main(sys.argv[1:])
