#!/usr/bin/env python3
"""The module's result lists over many results: run() of paths with about a
million results, and the same queries as Document.nodes()/values(), each in a
fresh process, timed in process (median of the runs) with the peak RSS it adds
over the process after the input is read. Never part of CI.

  python_lines.py [--mb 45] [--runs 3] [--python PYTHON]

PYTHON (default .venv/bin/python) must import nilvo. The data is generated
under build/bench-data/ by bench/data/make_json.py (canada and citm shapes).
"""

import argparse
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# (label, shape, call, query): call is "run" (run() over the text), "nodes" or "values" (a Document's).
CASES = [
    ("canada: every pair, as locators", "canada", "run", "/features/*/geometry/coordinates/*/*"),
    ("canada: every longitude, as values", "canada", "run", "/features/*/geometry/coordinates/*/*/0::"),
    ("canada: every pair, Document.nodes()", "canada", "nodes", "/features/*/geometry/coordinates/*/*"),
    ("citm: every seat category area, as locators", "citm", "run", "//areas/*"),
]

# One measurement, in the child: read the text, note the RSS, make the list, note time and peak.
CHILD = r"""
import resource, sys, time
import nilvo
call, query, path = sys.argv[1:4]
with open(path, encoding="utf-8") as f:
    text = f.read()
document = None
if call != "run":
    document = nilvo.loads(text, "json")
def rss_kib():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
before = rss_kib()
start = time.perf_counter()
if call == "run":
    lines = nilvo.run(query, text, "json")
elif call == "nodes":
    lines = document.nodes(query)
else:
    lines = document.values(query)
took = time.perf_counter() - start
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(took, max(0, peak - before), len(lines), sum(len(str(x)) for x in lines[:1000]))
"""


def data_file(shape, mb):
    out_dir = os.path.join(ROOT, "build", "bench-data")
    os.makedirs(out_dir, exist_ok=True)
    path = os.path.join(out_dir, "%s-%smb.json" % (shape, mb))
    if not os.path.exists(path):
        subprocess.run([sys.executable, os.path.join(HERE, "data", "make_json.py"), "--shape", shape, "--mb", str(mb),
                        "--out", path], check=True)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mb", type=int, default=45)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--python", default=os.path.join(ROOT, ".venv", "bin", "python"))
    args = parser.parse_args()
    print("%-46s %10s %12s %12s %10s" % ("case", "results", "median s", "peak MiB", "B/result"))
    for label, shape, call, query in CASES:
        path = data_file(shape, args.mb)
        times, peaks, count = [], [], 0
        for _ in range(args.runs):
            done = subprocess.run([args.python, "-c", CHILD, call, query, path], check=True, capture_output=True,
                                  text=True)
            took, peak_kib, count, _ = done.stdout.split()
            times.append(float(took))
            peaks.append(int(peak_kib))
            count = int(count)
        peak = statistics.median(peaks)
        print("%-46s %10d %12.3f %12.1f %10.0f" % (label, count, statistics.median(times), peak / 1024,
                                                    peak * 1024 / max(count, 1)))


if __name__ == "__main__":
    main()
